#include "core/files/compound_file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace vg {
namespace {

// Storages inside storages, and entries in all, that a copied storage may hold.
constexpr int kMaxStorageDepth = 32;
constexpr std::size_t kMaxCopiedEntries = 100'000;
constexpr std::size_t kCopyChunk = 64 * 1024;

struct ObjectUnref {
  void operator()(void* p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GsfPtr = std::unique_ptr<T, ObjectUnref>;

std::string errorText(GError* err, std::string_view fallback) {
  std::string text = err && err->message ? err->message : std::string(fallback);
  if (err) g_error_free(err);
  return text;
}

GsfInput* childByName(GsfInfile* dir, std::string_view name) {
  const int n = gsf_infile_num_children(dir);
  for (int i = 0; i < n; ++i) {
    const char* child = gsf_infile_name_by_index(dir, i);
    // Entry names compare without regard to ASCII case, as the format has them.
    if (child && std::string_view(child).size() == name.size() &&
        std::equal(name.begin(), name.end(), child, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      GsfInput* input = gsf_infile_child_by_index(dir, i);
      if (!input) throw CompoundFileError("the " + std::string(name) + " entry cannot be read");
      return input;
    }
  }
  return nullptr;
}

bool isStorage(GsfInput* input) {
  return GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0;
}

struct CopyBudget {
  std::size_t bytes = 0, entries = 0, maxBytes = 0;
};

void copyChildren(GsfInfile* from, GsfOutfile* to, int depth, CopyBudget& budget) {
  if (depth > kMaxStorageDepth) throw CompoundFileError("storages nested too deeply");
  const int n = gsf_infile_num_children(from);
  for (int i = 0; i < n; ++i) {
    if (++budget.entries > kMaxCopiedEntries) throw CompoundFileError("too many entries");
    const char* name = gsf_infile_name_by_index(from, i);
    GsfPtr<GsfInput> child(gsf_infile_child_by_index(from, i));
    if (!name || !child) throw CompoundFileError("unreadable entry");
    const bool dir = isStorage(child.get());
    GsfPtr<GsfOutput> out(gsf_outfile_new_child(to, name, dir));
    if (!out) throw CompoundFileError("cannot copy entry");
    if (dir) {
      copyChildren(GSF_INFILE(child.get()), GSF_OUTFILE(out.get()), depth + 1, budget);
    } else {
      gsf_off_t left = gsf_input_size(child.get());
      if (left < 0 || static_cast<std::size_t>(left) > budget.maxBytes - budget.bytes)
        throw CompoundFileError("storage too large");
      budget.bytes += static_cast<std::size_t>(left);
      while (left > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<gsf_off_t>(left, kCopyChunk));
        const guint8* data = gsf_input_read(child.get(), piece, nullptr);
        if (!data || !gsf_output_write(out.get(), piece, data)) throw CompoundFileError("unreadable stream");
        left -= static_cast<gsf_off_t>(piece);
      }
    }
    gsf_output_close(out.get());
  }
}

// libgsf tells of every flaw it meets in a damaged container on the log as well; the reason reaches the
// caller through the error, so its own log lines are dropped.
void quietLibgsf() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const char* domain : {"libgsf:msole", "libgsf"}) {
      g_log_set_handler(
          domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
          [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    }
  });
}

}  // namespace

struct CompoundFile::Impl {
  GsfPtr<GsfInput> source;
  GsfPtr<GsfInfile> root;
};

CompoundFile::CompoundFile(std::string_view bytes) : impl_(std::make_unique<Impl>()) {
  quietLibgsf();
  impl_->source.reset(gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                           static_cast<gsf_off_t>(bytes.size()), FALSE));
  if (!impl_->source) throw CompoundFileError("cannot open the bytes");
  GError* err = nullptr;
  impl_->root.reset(gsf_infile_msole_new(impl_->source.get(), &err));
  if (!impl_->root) throw CompoundFileError(errorText(err, "not a compound file"));
  if (err) g_error_free(err);
}

CompoundFile::~CompoundFile() = default;

bool CompoundFile::hasStream(std::string_view name) const {
  GsfPtr<GsfInput> child(childByName(impl_->root.get(), name));
  return child && !isStorage(child.get());
}

bool CompoundFile::hasStorage(std::string_view name) const {
  GsfPtr<GsfInput> child(childByName(impl_->root.get(), name));
  return child && isStorage(child.get());
}

std::string CompoundFile::readStream(std::string_view name, std::size_t maxBytes) const {
  GsfPtr<GsfInput> child(childByName(impl_->root.get(), name));
  if (!child || isStorage(child.get())) throw CompoundFileError("no " + std::string(name) + " stream");
  const gsf_off_t size = gsf_input_size(child.get());
  if (size < 0 || static_cast<std::size_t>(size) > maxBytes)
    throw CompoundFileError("the " + std::string(name) + " stream is too large");
  std::string out(static_cast<std::size_t>(size), '\0');
  if (size > 0 &&
      !gsf_input_read(child.get(), static_cast<std::size_t>(size), reinterpret_cast<guint8*>(out.data())))
    throw CompoundFileError("the " + std::string(name) + " stream cannot be read");
  return out;
}

std::string CompoundFile::copyStorage(std::string_view name, std::size_t maxBytes) const {
  GsfPtr<GsfInput> child(childByName(impl_->root.get(), name));
  if (!child || !isStorage(child.get())) throw CompoundFileError("no " + std::string(name) + " storage");
  GsfPtr<GsfOutput> memory(gsf_output_memory_new());
  {
    GsfPtr<GsfOutfile> ole(gsf_outfile_msole_new(memory.get()));
    if (!ole) throw CompoundFileError("cannot write a compound file");
    CopyBudget budget;
    budget.maxBytes = maxBytes;
    copyChildren(GSF_INFILE(child.get()), ole.get(), 0, budget);
    gsf_output_close(GSF_OUTPUT(ole.get()));
  }
  const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
  const gsf_off_t size = gsf_output_size(memory.get());
  return data && size > 0 ? std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size))
                          : std::string();
}

}  // namespace vg
