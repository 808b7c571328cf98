// libcurl's functions that the program calls, passed on to the library opened at the first of them
// (see on_demand_library.h). Without the library every call fails the way libcurl reports failure.
// The declarations come from libcurl's own headers, so a signature that changes there fails to compile.
#define CURL_DISABLE_TYPECHECK  // its checking macros would take the definitions below for calls
#include <curl/curl.h>

#include <cstdarg>

#include "core/support/on_demand_library.h"

namespace {

vg::OnDemandLibrary curlLibrary(VG_CURL_SONAME);

constexpr const char* kMissing = "the web library (libcurl) cannot be loaded";

// The library's `name`, looked up once.
#define VG_CURL(name) \
  static const auto real = curlLibrary.function<decltype(&::name)>(#name)

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  VG_CURL(curl_global_init);
  return real ? real(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void) {
  VG_CURL(curl_easy_init);
  return real ? real() : nullptr;
}

void curl_easy_cleanup(CURL* curl) {
  VG_CURL(curl_easy_cleanup);
  if (real) real(curl);
}

CURLcode curl_easy_perform(CURL* curl) {
  VG_CURL(curl_easy_perform);
  return real ? real(curl) : CURLE_FAILED_INIT;
}

// The option's number tells the type of its one argument, as libcurl reads it.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  VG_CURL(curl_easy_setopt);
  if (!real) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = real(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = real(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = real(curl, option, va_arg(args, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = real(curl, option, va_arg(args, curl_off_t));
  } else {
    rc = real(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

// Every item's argument is a pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  VG_CURL(curl_easy_getinfo);
  if (!real) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  const CURLcode rc = real(curl, info, va_arg(args, void*));
  va_end(args);
  return rc;
}

const char* curl_easy_strerror(CURLcode code) {
  VG_CURL(curl_easy_strerror);
  return real ? real(code) : kMissing;
}

CURLHcode curl_easy_header(CURL* easy, const char* name, size_t index, unsigned int origin, int request,
                           struct curl_header** hout) {
  VG_CURL(curl_easy_header);
  return real ? real(easy, name, index, origin, request, hout) : CURLHE_NOT_BUILT_IN;
}

void curl_free(void* p) {
  VG_CURL(curl_free);
  if (real) real(p);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data) {
  VG_CURL(curl_slist_append);
  return real ? real(list, data) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  VG_CURL(curl_slist_free_all);
  if (real) real(list);
}

CURLU* curl_url(void) {
  VG_CURL(curl_url);
  return real ? real() : nullptr;
}

void curl_url_cleanup(CURLU* handle) {
  VG_CURL(curl_url_cleanup);
  if (real) real(handle);
}

CURLU* curl_url_dup(CURLU* in) {
  VG_CURL(curl_url_dup);
  return real ? real(in) : nullptr;
}

CURLUcode curl_url_get(CURLU* handle, CURLUPart what, char** part, unsigned int flags) {
  VG_CURL(curl_url_get);
  return real ? real(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* handle, CURLUPart what, const char* part, unsigned int flags) {
  VG_CURL(curl_url_set);
  return real ? real(handle, what, part, flags) : CURLUE_BAD_HANDLE;
}

const char* curl_url_strerror(CURLUcode code) {
  VG_CURL(curl_url_strerror);
  return real ? real(code) : kMissing;
}

}  // extern "C"
