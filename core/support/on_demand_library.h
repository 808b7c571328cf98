// A shared library opened at its first call instead of at program start. The web stack (libcurl with its
// TLS, HTTP/2, Kerberos and LDAP libraries) and the compound-file stack (libgsf with GLib) are most of the
// libraries the program would otherwise map and relocate before `main`, and most sessions never call them.
// The program keeps calling their functions by their usual names: small definitions of those names open
// the library on first use and pass each call on (curl_on_demand.cpp, gsf_on_demand.cpp).
#pragma once

#include <mutex>

namespace vg {

class OnDemandLibrary {
 public:
  // `soname`: the file name the dynamic linker knows the library by ("libcurl.so.4").
  explicit constexpr OnDemandLibrary(const char* soname) : soname_(soname) {}

  // The address of `name` in the library or in a library it depends on, opening it on the first call;
  // null when the library cannot be opened (said once on standard error) or lacks the name. Any thread.
  void* find(const char* name);

  // The function `name`, typed like the declaration `F` (`find<decltype(&curl_easy_init)>(...)`).
  template <class F>
  F function(const char* name) {
    return reinterpret_cast<F>(find(name));
  }

 private:
  void* handle();

  const char* soname_;
  std::once_flag opened_;
  void* handle_ = nullptr;
};

}  // namespace vg
