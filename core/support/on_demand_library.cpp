#include "core/support/on_demand_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace vg {

void* OnDemandLibrary::handle() {
  std::call_once(opened_, [this] {
    // Its own names stay local: the program reaches them only through `find`.
    handle_ = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = dlerror();
      std::fprintf(stderr, "Vellumgrid: %s cannot be loaded: %s\n", soname_, why ? why : "unknown reason");
    }
  });
  return handle_;
}

void* OnDemandLibrary::find(const char* name) {
  void* library = handle();
  return library ? dlsym(library, name) : nullptr;
}

}  // namespace vg
