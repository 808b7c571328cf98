// The connections of a server that wait for a request: those that have sent no complete request yet, and
// kept-alive ones between requests. A server near its connection cap closes them first, so a handful of
// local processes that connect and send nothing cannot lock real clients out.
//
// Threads: any; one lock guards the table. Closers run outside the lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace vg {

class IdleConnections {
 public:
  using Clock = std::chrono::steady_clock;
  // Closes one connection if it still waits for a request; must be safe to call at any time, from any
  // thread (a server posts the close onto the connection's own executor).
  using Closer = std::function<void()>;

  // Adds a connection, waiting from now. Answers its ticket.
  uint64_t add(Closer close);
  void remove(uint64_t ticket);
  // The connection waits for a request from now / has a complete request in hand.
  void waiting(uint64_t ticket);
  void busy(uint64_t ticket);

  // Closes every connection that has waited longer than `limit`; answers how many were asked to close.
  size_t closeWaitingLongerThan(Clock::duration limit);
  // Closes the connection that has waited longest; false when none waits.
  bool closeOldestWaiting();

 private:
  struct Entry {
    Closer close;
    Clock::time_point since;
    bool waiting = true;
  };
  std::mutex mutex_;
  std::map<uint64_t, Entry> entries_;
  uint64_t next_ = 0;
};

}  // namespace vg
