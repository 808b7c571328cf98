// The libgsf and GLib functions that compound_file.cpp calls, passed on to libgsf opened on first use (GLib
// comes with it). Callers check `loadCompoundFileLibrary` first, so the fallbacks below only keep a call
// without the library harmless. The declarations are the libraries' own, so a changed signature fails to
// compile.
#include "core/files/gsf_on_demand.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include "core/support/on_demand_library.h"

namespace {

// The wrappers below and loadCompoundFileLibrary share this one handle. VG_GSF keeps its looked-up
// pointer in a static local to each wrapper, so the name passed to it must be the wrapper's own:
// decltype takes the signature from the library's declaration without calling it.
vg::OnDemandLibrary gsfLibrary(VG_GSF_SONAME);

// The library's `name` (or GLib's, which libgsf brings), looked up once.
#define VG_GSF(name) \
  static const auto real = gsfLibrary.function<decltype(&::name)>(#name)

}  // namespace

namespace vg {

// The probe runs once even when threads race here, and a failed first attempt is remembered for
// the rest of the process. It tests one symbol only; the other functions are looked up separately
// at their own first call.
bool loadCompoundFileLibrary() {
  static const bool loaded = gsfLibrary.find("gsf_infile_msole_new") != nullptr;
  return loaded;
}

}  // namespace vg

extern "C" {

// These definitions carry the libraries' own C names, so calls and macro expansions in callers
// link to them unchanged. Doing nothing is enough here without the library, since the constructors
// below then return null and there is no object to release.
void g_object_unref(gpointer object) {
  VG_GSF(g_object_unref);
  if (real) real(object);
}

void g_error_free(GError* error) {
  VG_GSF(g_error_free);
  if (real) real(error);
}

// The 0 returned without the library means that no handler was installed.
guint g_log_set_handler(const gchar* log_domain, GLogLevelFlags log_levels, GLogFunc log_func,
                        gpointer user_data) {
  VG_GSF(g_log_set_handler);
  return real ? real(log_domain, log_levels, log_func, user_data) : 0;
}

// GLib's checked cast macros, such as GSF_INFILE(x), can expand to this call. Without the library
// a cast gives null instead of the instance passed in.
GTypeInstance* g_type_check_instance_cast(GTypeInstance* instance, GType iface_type) {
  VG_GSF(g_type_check_instance_cast);
  return real ? real(instance, iface_type) : nullptr;
}

gboolean g_type_check_instance_is_a(GTypeInstance* instance, GType iface_type) {
  VG_GSF(g_type_check_instance_is_a);
  return real ? real(instance, iface_type) : FALSE;
}

// The type getters feed those cast macros; 0 is GLib's invalid type.
GType gsf_infile_get_type(void) {
  VG_GSF(gsf_infile_get_type);
  return real ? real() : 0;
}

GType gsf_outfile_get_type(void) {
  VG_GSF(gsf_outfile_get_type);
  return real ? real() : 0;
}

GType gsf_output_get_type(void) {
  VG_GSF(gsf_output_get_type);
  return real ? real() : 0;
}

GType gsf_output_memory_get_type(void) {
  VG_GSF(gsf_output_memory_get_type);
  return real ? real() : 0;
}

GsfInput* gsf_input_memory_new(guint8 const* buf, gsf_off_t length, gboolean needs_free) {
  VG_GSF(gsf_input_memory_new);
  return real ? real(buf, length, needs_free) : nullptr;
}

GsfInfile* gsf_infile_msole_new(GsfInput* source, GError** err) {
  VG_GSF(gsf_infile_msole_new);
  return real ? real(source, err) : nullptr;
}

// With -1, a loop counting from 0 up to the result runs no times.
int gsf_infile_num_children(GsfInfile* infile) {
  VG_GSF(gsf_infile_num_children);
  return real ? real(infile) : -1;
}

char const* gsf_infile_name_by_index(GsfInfile* infile, int i) {
  VG_GSF(gsf_infile_name_by_index);
  return real ? real(infile, i) : nullptr;
}

GsfInput* gsf_infile_child_by_index(GsfInfile* infile, int i) {
  VG_GSF(gsf_infile_child_by_index);
  return real ? real(infile, i) : nullptr;
}

GsfInput* gsf_infile_child_by_name(GsfInfile* infile, char const* name) {
  VG_GSF(gsf_infile_child_by_name);
  return real ? real(infile, name) : nullptr;
}

// The size is signed, so a caller has to test for a negative result before turning it into an
// unsigned length.
gsf_off_t gsf_input_size(GsfInput* input) {
  VG_GSF(gsf_input_size);
  return real ? real(input) : -1;
}

// Null is also libgsf's answer to a failed read, so one test covers both cases.
guint8 const* gsf_input_read(GsfInput* input, size_t num_bytes, guint8* optional_buffer) {
  VG_GSF(gsf_input_read);
  return real ? real(input, num_bytes, optional_buffer) : nullptr;
}

GsfOutput* gsf_output_memory_new(void) {
  VG_GSF(gsf_output_memory_new);
  return real ? real() : nullptr;
}

GsfOutfile* gsf_outfile_msole_new(GsfOutput* sink) {
  VG_GSF(gsf_outfile_msole_new);
  return real ? real(sink) : nullptr;
}

GsfOutput* gsf_outfile_new_child(GsfOutfile* outfile, char const* name, gboolean is_dir) {
  VG_GSF(gsf_outfile_new_child);
  return real ? real(outfile, name, is_dir) : nullptr;
}

// FALSE reads as a failed write, so output can't be taken as stored when the library is absent.
gboolean gsf_output_write(GsfOutput* output, size_t num_bytes, guint8 const* data) {
  VG_GSF(gsf_output_write);
  return real ? real(output, num_bytes, data) : FALSE;
}

gboolean gsf_output_close(GsfOutput* output) {
  VG_GSF(gsf_output_close);
  return real ? real(output) : FALSE;
}

gsf_off_t gsf_output_size(GsfOutput* output) {
  VG_GSF(gsf_output_size);
  return real ? real(output) : -1;
}

// The bytes belong to the memory output, so they must be copied or used before that object is
// released.
const guint8* gsf_output_memory_get_bytes(GsfOutputMemory* mem) {
  VG_GSF(gsf_output_memory_get_bytes);
  return real ? real(mem) : nullptr;
}

}  // extern "C"
