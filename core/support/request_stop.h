// When the request the calling thread runs should leave its work: its caller went away or its wait passed,
// or other work waits for the thread and the request has had its share of it. Work that can be stopped and
// put back looks at `due` between small steps; everything else ignores it. The automation bridge sets one
// up per request; a request that left to give way is put back and queued again behind what waited.
//
// Threads: `stopForCaller` may be called from any thread, and the waiting count is kept by the thread's
// queue; the rest belongs to the thread running the request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace vg {

class RequestStop {
 public:
  using Clock = std::chrono::steady_clock;

  // The request's caller went away or its wait passed: the work leaves at its next look.
  void stopForCaller() { callerGone_.store(true, std::memory_order_relaxed); }
  bool callerGone() const { return callerGone_.load(std::memory_order_relaxed); }

  // Lets the request give way: from `after` on, it leaves as soon as `waiting` (the tasks queued for the
  // thread behind it) is above zero. Null: it never gives way.
  void giveWayTo(const std::atomic<uint32_t>* waiting, Clock::time_point after) {
    waiting_ = waiting;
    giveWayAfter_ = after;
  }

  // Whether the work should leave now. Cheap while nothing waits: two relaxed loads.
  bool due() const {
    if (callerGone()) return true;
    return waiting_ && waiting_->load(std::memory_order_relaxed) > 0 && Clock::now() >= giveWayAfter_;
  }

  // Noted by the work that left because the stop was due, once it has put back what it changed.
  void markLeft() { left_ = true; }
  bool left() const { return left_; }

 private:
  std::atomic<bool> callerGone_{false};
  bool left_ = false;
  const std::atomic<uint32_t>* waiting_ = nullptr;
  Clock::time_point giveWayAfter_{};
};

// The running request's stop, or null when the request cannot be stopped.
RequestStop* currentRequestStop();

// Makes `stop` the running request's stop until the scope ends (null: none).
class RequestStopScope {
 public:
  explicit RequestStopScope(RequestStop* stop);
  ~RequestStopScope();
  RequestStopScope(const RequestStopScope&) = delete;
  RequestStopScope& operator=(const RequestStopScope&) = delete;

 private:
  RequestStop* outer_;
};

}  // namespace vg
