// An insertion-ordered hash map keyed by a packed (row, col) cell key, for a sheet's cells.
// Iteration visits entries in insertion order; assigning to an existing key keeps its place; erasing a
// key and storing it again moves it to the end (the order a JavaScript Map keeps). Insert, find and erase
// are O(1) on average; erased slots are compacted away once they outnumber the live ones.
// Pointers and references into the map are invalidated by any change of the map, a change of another
// entry in place included (see "Copies" below). Not thread-safe, except that copies sharing storage may
// be read and changed on different threads; a copy is made on the thread that changes the original.
//
// Slots: each entry stored has a slot number, given in insertion order and not reused; erasing an entry
// leaves its slot dead, and storing the key again takes a new slot. The numbering starts over (a new
// slotEpoch()) whenever the map rebuilds its hash table (as it grows, compacts or changes keys in place)
// and when it is cleared or copied; a move or swap carries the numbering, epoch included, along with the
// entries. Epochs are unique across all maps of the process, so an index that remembers (epoch,
// slotCount()) can tell that every slot it recorded still names the same key, and that the slots after
// it are the entries added since. Anything that changes the key of a slot must go through rehash().
//
// Change journal: the keys of the entries that may have changed in place, for readers that keep values
// derived from the map (a column read once) and want to catch up with an edit at its cost. Every key
// handed out for change (set, operator[], find on a non-const map) or erased is noted. A reader remembers
// (slotEpoch(), changeJournal(), changedKeys().size()) and later reads the keys noted since. The journal
// starts over under a new id, telling such readers that anything may have changed, whenever the slot
// numbering starts over, when the map is iterated through a non-const iterator, and when it outgrows a
// quarter of the slots.
//
// Copies: the slots are kept in chunks of a few megabytes, and a copy shares its original's chunks
// instead of copying them; only the hash index is copied. The first change of a shared chunk, by either
// side, gives that side its own copy of the chunk, so a copy costs what is changed while it lives, chunk
// by chunk, rather than every entry at once. That first change moves the chunk's entries: a pointer taken
// into the map before it (through a const access too) then reads the entry as it was, not as it becomes.
#pragma once

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/support/cell_key.h"
#include "core/support/huge_pages.h"

namespace vg {

namespace cell_map_detail {
inline std::atomic<uint64_t> lastEpoch{0};
inline uint64_t newEpoch() { return lastEpoch.fetch_add(1, std::memory_order_relaxed) + 1; }

// Storage for a chunk of slots: a full chunk is aligned to and backed by huge pages where it can be.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
template <class T>
struct ChunkAllocator {
  using value_type = T;
  ChunkAllocator() = default;
  template <class U>
  ChunkAllocator(const ChunkAllocator<U>&) {}
  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePageBytes) return std::allocator<T>().allocate(n);
    void* p = ::operator new (bytes, std::align_val_t{kHugePageBytes});
    adviseHugePages(p, bytes);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kHugePageBytes) return std::allocator<T>().deallocate(p, n);
    ::operator delete (p, bytes, std::align_val_t{kHugePageBytes});
  }
  friend bool operator==(const ChunkAllocator&, const ChunkAllocator&) { return true; }
};
}  // namespace cell_map_detail

template <class V>
class OrderedCellMap {
 public:
  struct Entry {
    PackedKey key;
    V value;
  };

 private:
  struct Slot {
    Entry entry;
    bool live;
  };
  // A chunk of consecutive slots and the number of maps that hold it. Only the last chunk of a map may be
  // short; the others hold kChunkSlots slots each.
  struct Chunk {
    std::atomic<uint32_t> owners{1};
    std::vector<Slot, cell_map_detail::ChunkAllocator<Slot>> slots;
  };
  // The chunks' slots are reached through `base` without going through the chunk record. `sole` says,
  // also without reaching it, that the map was found to be the chunk's only holder: a change checks the
  // count of holders only when it is not set. A copy clears it on both sides, the original's included,
  // which is why maps are copied only on the thread that changes the original.
  struct Part {
    Slot* base;
    Chunk* chunk;
    mutable bool sole;
  };
  // Slots per chunk: a power of two, as many as fit in 4 MB (at least 64), so a chunk of cells covers a
  // whole huge page and a change of a shared one copies a few megabytes at most.
  static constexpr unsigned chunkShift() {
    unsigned shift = 6;
    while ((std::size_t{2} << shift) * sizeof(Slot) <= (std::size_t{4} << 20)) ++shift;
    return shift;
  }
  static constexpr unsigned kChunkShift = chunkShift();
  static constexpr std::size_t kChunkSlots = std::size_t{1} << kChunkShift;
  static constexpr std::size_t kChunkMask = kChunkSlots - 1;

 public:
  template <bool Const>
  class Iter {
    using SlotPtr = std::conditional_t<Const, const Slot*, Slot*>;

   public:
    using value_type = Entry;
    using reference = std::conditional_t<Const, const Entry&, Entry&>;
    using pointer = std::conditional_t<Const, const Entry*, Entry*>;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;
    Iter() = default;
    // From the first live slot at or after the start of `part`; past the end when there is none.
    Iter(const Part* part, const Part* partsEnd) : part_(part), partsEnd_(partsEnd) {
      if (part_ != partsEnd_) {
        p_ = part_->base;
        end_ = p_ + part_->chunk->slots.size();
        skip();
      }
    }
    reference operator*() const { return p_->entry; }
    pointer operator->() const { return &p_->entry; }
    Iter& operator++() {
      if (++p_ == end_ || !p_->live) [[unlikely]]
        skip();
      return *this;
    }
    Iter operator++(int) {
      Iter t = *this;
      ++*this;
      return t;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.p_ == b.p_; }

   private:
    void skip() {
      for (;;) {
        while (p_ != end_ && !p_->live) ++p_;
        if (p_ != end_) return;
        if (++part_ == partsEnd_) {
          p_ = end_ = nullptr;
          return;
        }
        p_ = part_->base;
        end_ = p_ + part_->chunk->slots.size();
      }
    }
    const Part* part_ = nullptr;
    const Part* partsEnd_ = nullptr;
    SlotPtr p_ = nullptr;
    SlotPtr end_ = nullptr;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  OrderedCellMap() = default;
  ~OrderedCellMap() {
    releaseParts();
    for (Chunk* chunk : spare_) delete chunk;
  }
  // A copy numbers its slots like the original but under an epoch of its own: the two diverge from here.
  // It shares the original's chunks (see the top of the file) and copies its index.
  OrderedCellMap(const OrderedCellMap& other)
      : slotCount_(other.slotCount_),
        table_(),
        live_(other.live_),
        dead_(other.dead_),
        tombs_(other.tombs_),
        unindexed_(other.unindexed_),
        epoch_(other.slotCount_ == 0 ? 0 : cell_map_detail::newEpoch()),
        journalId_(cell_map_detail::newEpoch()) {
    share(other.parts_);
    parts_ = other.parts_;
    copyTable(other.table_);
  }
  OrderedCellMap& operator=(const OrderedCellMap& other) {
    if (this != &other) {
      share(other.parts_);
      releaseParts();
      parts_ = other.parts_;
      slotCount_ = other.slotCount_;
      copyTable(other.table_);
      live_ = other.live_;
      dead_ = other.dead_;
      tombs_ = other.tombs_;
      unindexed_ = other.unindexed_;
      epoch_ = other.slotCount_ == 0 ? 0 : cell_map_detail::newEpoch();
      restartJournal();
    }
    return *this;
  }
  // Moves leave the source empty and usable (its counters must not outlive its storage).
  OrderedCellMap(OrderedCellMap&& other) noexcept { swap(other); }
  OrderedCellMap& operator=(OrderedCellMap&& other) noexcept {
    if (this != &other) {
      clear();
      swap(other);
    }
    return *this;
  }
  void swap(OrderedCellMap& other) noexcept {
    parts_.swap(other.parts_);
    std::swap(slotCount_, other.slotCount_);
    spare_.swap(other.spare_);
    table_.swap(other.table_);
    std::swap(live_, other.live_);
    std::swap(dead_, other.dead_);
    std::swap(tombs_, other.tombs_);
    std::swap(unindexed_, other.unindexed_);
    std::swap(epoch_, other.epoch_);
    journal_.swap(other.journal_);
    std::swap(journalId_, other.journalId_);
  }

  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  // Entries reached this way may be changed: the change journal starts over, and every chunk becomes
  // the map's own.
  iterator begin() {
    restartJournal();
    ownAll();
    return iterator(parts_.data(), parts_.data() + parts_.size());
  }
  iterator end() { return iterator(); }
  const_iterator begin() const { return const_iterator(parts_.data(), parts_.data() + parts_.size()); }
  const_iterator end() const { return const_iterator(); }

  V* find(PackedKey key) {
    uint32_t i = lookup(key);
    if (i == kNone) return nullptr;
    noteChange(key);
    return &ownSlot(i).entry.value;
  }
  const V* find(PackedKey key) const {
    uint32_t i = lookup(key);
    return i == kNone ? nullptr : &slotAt(i).entry.value;
  }
  bool contains(PackedKey key) const { return lookup(key) != kNone; }
  // The slot holding `key`, or none.
  std::optional<uint32_t> slotOf(PackedKey key) const {
    uint32_t i = lookup(key);
    if (i == kNone) return std::nullopt;
    return i;
  }

  // The slot numbering (see the top of the file). Epoch 0 belongs to maps with no slots at all.
  uint64_t slotEpoch() const { return epoch_; }
  uint32_t slotCount() const { return static_cast<uint32_t>(slotCount_); }

  // The change journal (see the top of the file): its id, and the keys noted since it started, oldest
  // first; a key may be noted more than once.
  uint64_t changeJournal() const { return journalId_; }
  const std::vector<PackedKey>& changedKeys() const { return journal_; }
  // The entry in slot `slot` (< slotCount()), or null when it was erased.
  const Entry* slotEntry(uint32_t slot) const {
    const Slot& s = slotAt(slot);
    return s.live ? &s.entry : nullptr;
  }
  // The value in slot `slot` (< slotCount()) for change, or null when it was erased: find() for a caller
  // that already knows where the entry stands.
  V* slotValue(uint32_t slot) {
    if (!slotAt(slot).live) return nullptr;
    Slot& s = ownSlot(slot);
    noteChange(s.entry.key);
    return &s.entry.value;
  }

  // Stores `value` under `key`: in place when present, at the end otherwise.
  V& set(PackedKey key, V value) {
    uint32_t i = lookup(key);
    if (i != kNone) {
      noteChange(key);
      V& stored = ownSlot(i).entry.value;
      stored = std::move(value);
      return stored;
    }
    return append(key, std::move(value));
  }
  // The value under `key`, default-constructed at the end when absent.
  V& operator[](PackedKey key) {
    uint32_t i = lookup(key);
    if (i != kNone) {
      noteChange(key);
      return ownSlot(i).entry.value;
    }
    return append(key, V{});
  }

  bool erase(PackedKey key) {
    if (table_.empty()) return false;
    std::size_t mask = table_.size() - 1;
    for (std::size_t b = hash(key) & mask;; b = (b + 1) & mask) {
      uint32_t i = table_[b];
      if (i == kEmpty) return false;
      if (i != kTomb && slotAt(i).entry.key == key) {
        noteChange(key);
        table_[b] = kTomb;
        ++tombs_;
        Slot& slot = ownSlot(i);
        slot.live = false;
        slot.entry.value = V{};
        --live_;
        ++dead_;
        if (dead_ > 64 && dead_ > live_) compact();
        return true;
      }
    }
  }

  // Keeps the memory of the chunks it alone holds, for the entries to come.
  void clear() {
    for (const Part& part : parts_) retire(part.chunk);
    parts_.clear();
    slotCount_ = 0;
    table_.clear();
    live_ = dead_ = tombs_ = 0;
    unindexed_ = kNoUnindexed;
    epoch_ = 0;
    restartJournal();
  }

  // Room for n entries. Allowed between appendUnindexed() and indexAppended(): the entries appended since
  // stay for indexAppended() to index.
  void reserve(std::size_t n) {
    if (n > slotCount_) {
      parts_.reserve((n + kChunkMask) >> kChunkShift);
      if (slotCount_ == parts_.size() << kChunkShift) addChunk();
      Part& last = parts_.back();
      const std::size_t room = std::min(kChunkSlots, n - ((parts_.size() - 1) << kChunkShift));
      if (room > last.chunk->slots.capacity()) {
        own(last);
        last.chunk->slots.reserve(room);
        last.base = last.chunk->slots.data();
      }
    }
    if (n * 2 > table_.size()) rehash(n * 2, unindexed_);
  }

  // Bulk loading, for a map read in one go. appendUnindexed() puts an entry at the end without looking
  // its key up; until indexAppended() runs, the appended entries cannot be found by key (find, set, erase
  // and operator[] must not be called). indexAppended() then indexes them all in one pass, reading ahead
  // so that the index's cache misses overlap, and settles repeated keys as set() would have: the first
  // entry keeps its place and takes the last one's value.
  void appendUnindexed(PackedKey key, V value) {
    if (unindexed_ == kNoUnindexed) unindexed_ = slotCount_;
    pushSlot(key, std::move(value));
    ++live_;
  }
  void indexAppended() {
    if (unindexed_ == kNoUnindexed) return;
    const std::size_t from = unindexed_;
    unindexed_ = kNoUnindexed;
    epoch_ = cell_map_detail::newEpoch();  // repeated keys among the appended entries die here
    restartJournal();
    // Sized for them all; the new entries are indexed below, not by the rehash.
    if ((live_ + tombs_) * 2 > table_.size()) rehash((live_ + tombs_) * 2, from);
    constexpr std::size_t kAhead = 8;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t i = from; i < slotCount_; ++i) {
      if (i + kAhead < slotCount_) __builtin_prefetch(&table_[hash(slotAt(i + kAhead).entry.key) & mask], 1);
      const PackedKey key = slotAt(i).entry.key;
      std::size_t tomb = kNoUnindexed;
      for (std::size_t b = hash(key) & mask;; b = (b + 1) & mask) {
        const uint32_t j = table_[b];
        if (j == kTomb) {
          if (tomb == kNoUnindexed) tomb = b;
          continue;
        }
        if (j == kEmpty) {
          if (tomb != kNoUnindexed) {
            b = tomb;
            --tombs_;
          }
          table_[b] = static_cast<uint32_t>(i);
          break;
        }
        if (slotAt(j).entry.key == key) {
          Slot& repeated = ownSlot(i);
          ownSlot(j).entry.value = std::move(repeated.entry.value);
          repeated.live = false;
          repeated.entry.value = V{};
          --live_;
          ++dead_;
          break;
        }
      }
    }
    if (dead_ > 64 && dead_ > live_) compact();
  }

  // Gives every entry the key `f(key, value)` answers, in place and in the same order, or erases it when
  // `f` answers none (`f` may change or move from the value then). The answered keys must be distinct.
  // One pass over the entries and one rebuild of the index: much cheaper than building a second map
  // when most keys change, as when rows are inserted above them.
  template <class F>
  void rekey(F&& f) {
    ownAll();
    for (Part& part : parts_) {
      for (Slot& slot : part.chunk->slots) {
        if (!slot.live) continue;
        std::optional<PackedKey> key = f(slot.entry.key, slot.entry.value);
        if (key) {
          slot.entry.key = *key;
        } else {
          slot.live = false;
          slot.entry.value = V{};
          --live_;
          ++dead_;
        }
      }
    }
    if (dead_ > 64 && dead_ > live_) {
      compact();
    } else {
      rehash(std::max<std::size_t>(16, table_.size()));
    }
  }

 private:
  static constexpr uint32_t kEmpty = 0xffffffffu;
  static constexpr uint32_t kTomb = 0xfffffffeu;
  static constexpr uint32_t kNone = 0xffffffffu;
  static constexpr std::size_t kNoUnindexed = ~std::size_t{0};

  static std::size_t hash(PackedKey k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }

  const Slot& slotAt(std::size_t i) const { return parts_[i >> kChunkShift].base[i & kChunkMask]; }
  // The slot, in a chunk of the map's own, for a change.
  Slot& ownSlot(std::size_t i) {
    Part& part = parts_[i >> kChunkShift];
    own(part);
    return part.base[i & kChunkMask];
  }
  void own(Part& part) {
    if (!part.sole) [[unlikely]]
      claim(part);
  }
  void claim(Part& part) {
    if (part.chunk->owners.load(std::memory_order_acquire) == 1) {
      part.sole = true;
    } else {
      unshare(part);
    }
  }
  void ownAll() {
    for (Part& part : parts_) own(part);
  }
  // Gives the map its own copy of the part's chunk, which another map shares. The copy keeps the chunk's
  // room for entries still to come. It holds the same entries as the chunk, so values that can make a
  // copy sharing what they hold (sharedCopy()) are copied that way.
  void unshare(Part& part) {
    auto* own = new Chunk;
    own->slots.reserve(part.chunk->slots.capacity());
    if constexpr (requires(const V& v) {
                    { v.sharedCopy() } -> std::same_as<V>;
                  }) {
      for (const Slot& slot : part.chunk->slots)
        own->slots.push_back(Slot{Entry{slot.entry.key, slot.entry.value.sharedCopy()}, slot.live});
    } else {
      own->slots.insert(own->slots.end(), part.chunk->slots.begin(), part.chunk->slots.end());
    }
    release(part.chunk);
    part = Part{own->slots.data(), own, true};
  }
  // Counts the map as one more holder of `from`'s chunks, which it is about to take.
  static void share(const std::vector<Part>& from) {
    for (const Part& part : from) {
      part.chunk->owners.fetch_add(1, std::memory_order_relaxed);
      part.sole = false;
    }
  }
  static void release(Chunk* chunk) {
    if (chunk->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete chunk;
  }
  void releaseParts() {
    for (const Part& part : parts_) release(part.chunk);
  }
  // Lets go of a chunk the map no longer uses, keeping its memory when no other map holds it.
  void retire(Chunk* chunk) {
    if (chunk->owners.load(std::memory_order_acquire) != 1) return release(chunk);
    chunk->slots.clear();
    spare_.push_back(chunk);
  }
  void addChunk() {
    Chunk* chunk;
    if (!spare_.empty()) {
      chunk = spare_.back();
      spare_.pop_back();
    } else {
      chunk = new Chunk;
      // After a full chunk the map is large: the next one is made full-sized at once.
      if (!parts_.empty()) chunk->slots.reserve(kChunkSlots);
    }
    parts_.push_back(Part{chunk->slots.data(), chunk, true});
  }
  Slot& pushSlot(PackedKey key, V&& value) {
    if (slotCount_ == parts_.size() << kChunkShift) addChunk();
    Part& last = parts_.back();
    own(last);
    auto& slots = last.chunk->slots;
    if (slots.size() == slots.capacity()) [[unlikely]] {
      slots.reserve(std::min(kChunkSlots, std::max<std::size_t>(16, slots.size() * 2)));
      last.base = slots.data();
    }
    ++slotCount_;
    return slots.emplace_back(Slot{Entry{key, std::move(value)}, true});
  }
  // The index copied from another map's; memory the map already has is reused.
  void copyTable(const std::vector<uint32_t>& from) {
    if (from.size() > table_.capacity()) {
      std::vector<uint32_t>().swap(table_);
      table_.reserve(from.size());
      adviseHugePages(table_.data(), from.size() * sizeof(uint32_t));
    }
    table_.assign(from.begin(), from.end());
  }

  uint32_t lookup(PackedKey key) const {
    if (table_.empty()) return kNone;
    std::size_t mask = table_.size() - 1;
    for (std::size_t b = hash(key) & mask;; b = (b + 1) & mask) {
      uint32_t i = table_[b];
      if (i == kEmpty) return kNone;
      if (i != kTomb && slotAt(i).entry.key == key) return i;
    }
  }

  V& append(PackedKey key, V value) {
    // Keep the table at most half full, counting tombstones (the buckets in use are the live entries
    // plus the tombstones; erased slots have no bucket of their own).
    if ((live_ + tombs_ + 1) * 2 > table_.size()) {
      if (dead_ > live_ / 2 && dead_ > 64) compact();
      if ((live_ + tombs_ + 1) * 2 > table_.size()) rehash(std::max<std::size_t>(16, table_.size() * 2));
    }
    uint32_t index = static_cast<uint32_t>(slotCount_);
    noteChange(key);
    Slot& slot = pushSlot(key, std::move(value));
    insertIndex(key, index);
    ++live_;
    return slot.entry.value;
  }

  void insertIndex(PackedKey key, uint32_t index) {
    std::size_t mask = table_.size() - 1;
    std::size_t b = hash(key) & mask;
    while (table_[b] != kEmpty && table_[b] != kTomb) b = (b + 1) & mask;
    if (table_[b] == kTomb) --tombs_;
    table_[b] = index;
  }

  // Indexes the live entries before `upTo` (all of them by default).
  void rehash(std::size_t minBuckets, std::size_t upTo = kNoUnindexed) {
    epoch_ = cell_map_detail::newEpoch();
    restartJournal();
    std::size_t n = 16;
    while (n < minBuckets) n <<= 1;
    if (n > table_.capacity()) {
      // Fresh room, advised before anything writes it: filled first, it would be faulted in at 4 KB, and
      // a large index read at random from 4 KB pages spends its lookups in TLB misses.
      std::vector<uint32_t>().swap(table_);
      table_.reserve(n);
      adviseHugePages(table_.data(), n * sizeof(uint32_t));
    }
    table_.assign(n, kEmpty);
    tombs_ = 0;
    const std::size_t end = std::min(upTo, slotCount_);
    for (uint32_t i = 0; i < end; ++i) {
      const Slot& slot = slotAt(i);
      if (slot.live) insertIndex(slot.entry.key, i);
    }
  }

  void compact() {
    ownAll();
    std::size_t out = 0;
    for (std::size_t i = 0; i < slotCount_; ++i) {
      Slot& slot = parts_[i >> kChunkShift].base[i & kChunkMask];
      if (!slot.live) continue;
      if (out != i) parts_[out >> kChunkShift].base[out & kChunkMask] = std::move(slot);
      ++out;
    }
    // Drop the slots past the survivors, and the chunks left empty (their memory is kept for reuse).
    const std::size_t keep = (out + kChunkMask) >> kChunkShift;
    for (std::size_t c = keep; c < parts_.size(); ++c) retire(parts_[c].chunk);
    parts_.resize(keep);
    if (keep > 0) {
      auto& slots = parts_.back().chunk->slots;
      slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(out - ((keep - 1) << kChunkShift)),
                  slots.end());
    }
    slotCount_ = out;
    dead_ = 0;
    rehash(std::max<std::size_t>(16, out * 2 + 2));
  }

  std::vector<Part> parts_;
  std::size_t slotCount_ = 0;
  std::vector<Chunk*> spare_;  // emptied chunks of the map's own, kept for their memory
  std::vector<uint32_t> table_;
  std::size_t live_ = 0;
  std::size_t dead_ = 0;
  std::size_t tombs_ = 0;
  std::size_t unindexed_ = kNoUnindexed;  // the first entry appendUnindexed() added since indexAppended()
  uint64_t epoch_ = 0;
  std::vector<PackedKey> journal_;
  uint64_t journalId_ = 0;

  void noteChange(PackedKey key) {
    if (journal_.size() >= 1024 && journal_.size() >= slotCount_ / 4) restartJournal();
    journal_.push_back(key);
  }
  void restartJournal() {
    journal_.clear();
    journalId_ = cell_map_detail::newEpoch();
  }
};

}  // namespace vg
