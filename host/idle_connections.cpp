#include "host/idle_connections.h"

#include <vector>

namespace vg {

uint64_t IdleConnections::add(Closer close) {
  std::lock_guard lock(mutex_);
  const uint64_t ticket = next_++;
  entries_.emplace(ticket, Entry{std::move(close), Clock::now(), true});
  return ticket;
}

void IdleConnections::remove(uint64_t ticket) {
  std::lock_guard lock(mutex_);
  entries_.erase(ticket);
}

void IdleConnections::waiting(uint64_t ticket) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(ticket); it != entries_.end()) {
    it->second.waiting = true;
    it->second.since = Clock::now();
  }
}

void IdleConnections::busy(uint64_t ticket) {
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(ticket); it != entries_.end()) it->second.waiting = false;
}

size_t IdleConnections::closeWaitingLongerThan(Clock::duration limit) {
  std::vector<Closer> closing;
  {
    std::lock_guard lock(mutex_);
    const auto cutoff = Clock::now() - limit;
    for (auto& [ticket, entry] : entries_) {
      if (entry.waiting && entry.since <= cutoff) {
        entry.waiting = false;  // asked once
        closing.push_back(entry.close);
      }
    }
  }
  for (auto& close : closing) close();
  return closing.size();
}

bool IdleConnections::closeOldestWaiting() {
  Closer close;
  {
    std::lock_guard lock(mutex_);
    Entry* oldest = nullptr;
    for (auto& [ticket, entry] : entries_) {
      if (entry.waiting && (!oldest || entry.since < oldest->since)) oldest = &entry;
    }
    if (!oldest) return false;
    oldest->waiting = false;
    close = oldest->close;
  }
  close();
  return true;
}

}  // namespace vg
