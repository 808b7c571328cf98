// An insertion-ordered hash map keyed by a packed (row, col) cell key, for a sheet's cells.
// Iteration visits entries in insertion order; assigning to an existing key keeps its place; erasing a
// key and storing it again moves it to the end (the order a JavaScript Map keeps). Insert, find and erase
// are O(1) on average; erased slots are compacted away once they outnumber the live ones.
// Pointers and references into the map are invalidated by any insertion or erase. Not thread-safe.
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
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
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
    Iter(SlotPtr p, SlotPtr end) : p_(p), end_(end) { skip(); }
    reference operator*() const { return p_->entry; }
    pointer operator->() const { return &p_->entry; }
    Iter& operator++() {
      ++p_;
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
      while (p_ != end_ && !p_->live) ++p_;
    }
    SlotPtr p_ = nullptr;
    SlotPtr end_ = nullptr;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  OrderedCellMap() = default;
  // A copy numbers its slots like the original but under an epoch of its own: the two diverge from here.
  OrderedCellMap(const OrderedCellMap& other)
      : slots_(other.slots_),
        table_(other.table_),
        live_(other.live_),
        dead_(other.dead_),
        tombs_(other.tombs_),
        unindexed_(other.unindexed_),
        epoch_(other.slots_.empty() ? 0 : cell_map_detail::newEpoch()),
        journalId_(cell_map_detail::newEpoch()) {}
  OrderedCellMap& operator=(const OrderedCellMap& other) {
    if (this != &other) {
      slots_ = other.slots_;
      table_ = other.table_;
      live_ = other.live_;
      dead_ = other.dead_;
      tombs_ = other.tombs_;
      unindexed_ = other.unindexed_;
      epoch_ = other.slots_.empty() ? 0 : cell_map_detail::newEpoch();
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
    slots_.swap(other.slots_);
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

  // Entries reached this way may be changed: the change journal starts over.
  iterator begin() {
    restartJournal();
    return iterator(slots_.data(), slots_.data() + slots_.size());
  }
  iterator end() { return iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size()); }
  const_iterator begin() const { return const_iterator(slots_.data(), slots_.data() + slots_.size()); }
  const_iterator end() const {
    return const_iterator(slots_.data() + slots_.size(), slots_.data() + slots_.size());
  }

  V* find(PackedKey key) {
    uint32_t i = lookup(key);
    if (i == kNone) return nullptr;
    noteChange(key);
    return &slots_[i].entry.value;
  }
  const V* find(PackedKey key) const {
    uint32_t i = lookup(key);
    return i == kNone ? nullptr : &slots_[i].entry.value;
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
  uint32_t slotCount() const { return static_cast<uint32_t>(slots_.size()); }

  // The change journal (see the top of the file): its id, and the keys noted since it started, oldest
  // first; a key may be noted more than once.
  uint64_t changeJournal() const { return journalId_; }
  const std::vector<PackedKey>& changedKeys() const { return journal_; }
  // The entry in slot `slot` (< slotCount()), or null when it was erased.
  const Entry* slotEntry(uint32_t slot) const {
    const Slot& s = slots_[slot];
    return s.live ? &s.entry : nullptr;
  }
  // The value in slot `slot` (< slotCount()) for change, or null when it was erased: find() for a caller
  // that already knows where the entry stands.
  V* slotValue(uint32_t slot) {
    Slot& s = slots_[slot];
    if (!s.live) return nullptr;
    noteChange(s.entry.key);
    return &s.entry.value;
  }

  // Stores `value` under `key`: in place when present, at the end otherwise.
  V& set(PackedKey key, V value) {
    uint32_t i = lookup(key);
    if (i != kNone) {
      noteChange(key);
      slots_[i].entry.value = std::move(value);
      return slots_[i].entry.value;
    }
    return append(key, std::move(value));
  }
  // The value under `key`, default-constructed at the end when absent.
  V& operator[](PackedKey key) {
    uint32_t i = lookup(key);
    if (i != kNone) {
      noteChange(key);
      return slots_[i].entry.value;
    }
    return append(key, V{});
  }

  bool erase(PackedKey key) {
    if (table_.empty()) return false;
    std::size_t mask = table_.size() - 1;
    for (std::size_t b = hash(key) & mask;; b = (b + 1) & mask) {
      uint32_t i = table_[b];
      if (i == kEmpty) return false;
      if (i != kTomb && slots_[i].entry.key == key) {
        noteChange(key);
        table_[b] = kTomb;
        ++tombs_;
        slots_[i].live = false;
        slots_[i].entry.value = V{};
        --live_;
        ++dead_;
        if (dead_ > 64 && dead_ > live_) compact();
        return true;
      }
    }
  }

  void clear() {
    slots_.clear();
    table_.clear();
    live_ = dead_ = tombs_ = 0;
    unindexed_ = kNoUnindexed;
    epoch_ = 0;
    restartJournal();
  }

  // Room for n entries. Allowed between appendUnindexed() and indexAppended(): the entries appended since
  // stay for indexAppended() to index.
  void reserve(std::size_t n) {
    const bool grows = n > slots_.capacity();
    slots_.reserve(n);
    if (grows) adviseHugePages(slots_.data(), slots_.capacity() * sizeof(Slot));
    if (n * 2 > table_.size()) rehash(n * 2, unindexed_);
  }

  // Bulk loading, for a map read in one go. appendUnindexed() puts an entry at the end without looking
  // its key up; until indexAppended() runs, the appended entries cannot be found by key (find, set, erase
  // and operator[] must not be called). indexAppended() then indexes them all in one pass, reading ahead
  // so that the index's cache misses overlap, and settles repeated keys as set() would have: the first
  // entry keeps its place and takes the last one's value.
  void appendUnindexed(PackedKey key, V value) {
    if (unindexed_ == kNoUnindexed) unindexed_ = slots_.size();
    slots_.push_back(Slot{Entry{key, std::move(value)}, true});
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
    for (std::size_t i = from; i < slots_.size(); ++i) {
      if (i + kAhead < slots_.size())
        __builtin_prefetch(&table_[hash(slots_[i + kAhead].entry.key) & mask], 1);
      const PackedKey key = slots_[i].entry.key;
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
        if (slots_[j].entry.key == key) {
          slots_[j].entry.value = std::move(slots_[i].entry.value);
          slots_[i].live = false;
          slots_[i].entry.value = V{};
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
    for (Slot& slot : slots_) {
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

  uint32_t lookup(PackedKey key) const {
    if (table_.empty()) return kNone;
    std::size_t mask = table_.size() - 1;
    for (std::size_t b = hash(key) & mask;; b = (b + 1) & mask) {
      uint32_t i = table_[b];
      if (i == kEmpty) return kNone;
      if (i != kTomb && slots_[i].entry.key == key) return i;
    }
  }

  V& append(PackedKey key, V value) {
    // Keep the table at most half full, counting tombstones (the buckets in use are the live entries
    // plus the tombstones; erased slots have no bucket of their own).
    if ((live_ + tombs_ + 1) * 2 > table_.size()) {
      if (dead_ > live_ / 2 && dead_ > 64) compact();
      if ((live_ + tombs_ + 1) * 2 > table_.size()) rehash(std::max<std::size_t>(16, table_.size() * 2));
    }
    uint32_t index = static_cast<uint32_t>(slots_.size());
    noteChange(key);
    slots_.push_back(Slot{Entry{key, std::move(value)}, true});
    insertIndex(key, index);
    ++live_;
    return slots_.back().entry.value;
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
    table_.assign(n, kEmpty);
    adviseHugePages(table_.data(), n * sizeof(uint32_t));
    tombs_ = 0;
    const std::size_t end = std::min(upTo, slots_.size());
    for (uint32_t i = 0; i < end; ++i)
      if (slots_[i].live) insertIndex(slots_[i].entry.key, i);
  }

  void compact() {
    std::size_t out = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].live) continue;
      if (out != i) slots_[out] = std::move(slots_[i]);
      ++out;
    }
    slots_.resize(out);
    dead_ = 0;
    rehash(std::max<std::size_t>(16, out * 2 + 2));
  }

  std::vector<Slot> slots_;
  std::vector<uint32_t> table_;
  std::size_t live_ = 0;
  std::size_t dead_ = 0;
  std::size_t tombs_ = 0;
  std::size_t unindexed_ = kNoUnindexed;  // the first entry appendUnindexed() added since indexAppended()
  uint64_t epoch_ = 0;
  std::vector<PackedKey> journal_;
  uint64_t journalId_ = 0;

  void noteChange(PackedKey key) {
    if (journal_.size() >= 1024 && journal_.size() >= slots_.size() / 4) restartJournal();
    journal_.push_back(key);
  }
  void restartJournal() {
    journal_.clear();
    journalId_ = cell_map_detail::newEpoch();
  }
};

}  // namespace vg
