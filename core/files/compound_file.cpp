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
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/files/gsf_on_demand.h"
#include "core/support/utf.h"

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

// The directory of a container read straight from its sectors: each entry's name, kind and tree links,
// in directory order. libgsf has already accepted the container, so this only needs to stay in bounds;
// a chain that leaves the file or loops simply ends.
struct DirEntry {
  std::string name;
  uint8_t type = 0;  // 0 unused, 1 storage, 2 stream, 5 root
  uint32_t left = 0, right = 0, child = 0;
};

constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kDirEntryBytes = 128;

uint32_t le32(std::string_view b, std::size_t at) {
  if (at + 4 > b.size()) return kNoStream;
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

uint16_t le16(std::string_view b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                       << 8);
}

std::vector<DirEntry> readDirectory(std::string_view file, std::size_t maxEntries) {
  const uint16_t shift = le16(file, 0x1E);
  if (shift != 9 && shift != 12) throw CompoundFileError("unknown sector size");
  const std::size_t sectorSize = std::size_t{1} << shift;
  const std::size_t sectors = file.size() > sectorSize ? (file.size() - sectorSize) / sectorSize : 0;
  auto sectorAt = [&](uint32_t n) -> std::string_view {
    if (n >= sectors) return {};
    return file.substr((static_cast<std::size_t>(n) + 1) * sectorSize, sectorSize);
  };
  // The FAT's own sectors: those listed in the header, then along the DIFAT chain.
  std::vector<uint32_t> fatSectors;
  for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) {
    const uint32_t n = le32(file, 0x4C + 4 * i);
    if (n <= kMaxRegularSector) fatSectors.push_back(n);
  }
  uint32_t difat = le32(file, 0x44);
  for (std::size_t steps = 0; difat <= kMaxRegularSector && steps <= sectors; ++steps) {
    const std::string_view sector = sectorAt(difat);
    if (sector.empty()) break;
    const std::size_t perSector = sectorSize / 4 - 1;
    for (std::size_t i = 0; i < perSector; ++i) {
      const uint32_t n = le32(sector, 4 * i);
      if (n <= kMaxRegularSector) fatSectors.push_back(n);
    }
    difat = le32(sector, sectorSize - 4);
  }
  auto next = [&](uint32_t n) -> uint32_t {
    const std::size_t perSector = sectorSize / 4;
    const std::size_t which = n / perSector;
    if (which >= fatSectors.size()) return kNoStream;
    const std::string_view sector = sectorAt(fatSectors[which]);
    return sector.empty() ? kNoStream : le32(sector, 4 * (n % perSector));
  };
  std::vector<DirEntry> out;
  uint32_t at = le32(file, 0x30);
  for (std::size_t steps = 0; at <= kMaxRegularSector && steps <= sectors; ++steps) {
    const std::string_view sector = sectorAt(at);
    if (sector.empty()) break;
    for (std::size_t off = 0; off + kDirEntryBytes <= sector.size(); off += kDirEntryBytes) {
      if (out.size() >= maxEntries) throw CompoundFileError("too many entries");
      const std::string_view raw = sector.substr(off, kDirEntryBytes);
      DirEntry e;
      const std::size_t nameBytes = std::min<std::size_t>(le16(raw, 0x40), 64);
      std::u16string name;
      for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
        const char16_t c = le16(raw, i);
        if (c == 0) break;
        name.push_back(c);
      }
      e.name = utf::toUtf8(name);
      e.type = static_cast<uint8_t>(raw[0x42]);
      e.left = le32(raw, 0x44);
      e.right = le32(raw, 0x48);
      e.child = le32(raw, 0x4C);
      out.push_back(std::move(e));
    }
    at = next(at);
  }
  return out;
}

// The full path of every entry reachable from the root (empty for the others): each storage's children
// are the tree under its child link, reached through the left and right links.
std::vector<std::string> fullPaths(const std::vector<DirEntry>& dir) {
  std::vector<std::string> paths(dir.size());
  if (dir.empty()) return paths;
  std::vector<char> seen(dir.size(), 0);
  seen[0] = 1;
  paths[0] = "Root Entry/";
  std::vector<uint32_t> storages{0};
  while (!storages.empty()) {
    const uint32_t parent = storages.back();
    storages.pop_back();
    std::vector<uint32_t> pending{dir[parent].child};
    while (!pending.empty()) {
      const uint32_t i = pending.back();
      pending.pop_back();
      if (i >= dir.size() || seen[i] || (dir[i].type != 1 && dir[i].type != 2)) continue;
      seen[i] = 1;
      const bool storage = dir[i].type == 1;
      paths[i] = paths[parent] + dir[i].name + (storage ? "/" : "");
      if (storage) storages.push_back(i);
      pending.push_back(dir[i].left);
      pending.push_back(dir[i].right);
    }
  }
  return paths;
}

}  // namespace

struct CompoundFile::Impl {
  std::string_view bytes;
  GsfPtr<GsfInput> source;
  GsfPtr<GsfInfile> root;
};

CompoundFile::CompoundFile(std::string_view bytes) : impl_(std::make_unique<Impl>()) {
  if (!loadCompoundFileLibrary()) throw CompoundFileError("the compound-file library (libgsf) cannot be loaded");
  quietLibgsf();
  impl_->bytes = bytes;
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

std::vector<CompoundEntry> CompoundFile::entries(std::size_t maxEntries, std::size_t maxBytes) const {
  const std::vector<DirEntry> dir = readDirectory(impl_->bytes, maxEntries);
  const std::vector<std::string> paths = fullPaths(dir);
  std::vector<CompoundEntry> out;
  std::size_t total = 0;
  for (std::size_t i = 0; i < dir.size(); ++i) {
    if (paths[i].empty()) continue;
    CompoundEntry entry;
    entry.path = paths[i];
    entry.name = i == 0 ? std::string("Root Entry") : dir[i].name;
    entry.storage = dir[i].type != 2;
    if (!entry.storage) {
      // The same stream through libgsf, which has checked its chain: walk the path's storages by name.
      std::string_view rest(entry.path);
      rest.remove_prefix(std::string_view("Root Entry/").size());
      GsfPtr<GsfInput> at;
      GsfInfile* dirNow = impl_->root.get();
      while (true) {
        const std::size_t slash = rest.find('/');
        const std::string part(rest.substr(0, slash));
        GsfPtr<GsfInput> child(gsf_infile_child_by_name(dirNow, part.c_str()));
        if (!child) break;
        if (slash == std::string_view::npos) {
          if (!isStorage(child.get())) at = std::move(child);
          break;
        }
        if (!isStorage(child.get())) break;
        at = std::move(child);
        dirNow = GSF_INFILE(at.get());
        rest.remove_prefix(slash + 1);
      }
      if (at && !isStorage(at.get())) {
        const gsf_off_t size = gsf_input_size(at.get());
        if (size < 0 || static_cast<std::size_t>(size) > maxBytes - total)
          throw CompoundFileError("the streams are larger than the file");
        total += static_cast<std::size_t>(size);
        std::string content(static_cast<std::size_t>(size), '\0');
        if (size > 0 && !gsf_input_read(at.get(), static_cast<std::size_t>(size),
                                        reinterpret_cast<guint8*>(content.data())))
          throw CompoundFileError("the " + entry.name + " stream cannot be read");
        entry.content = std::move(content);
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace vg
