// The core thread and the worker pool. The core thread runs one event loop that owns all core state:
// every channel method and every store action runs there, one at a time, in the order posted. The
// worker pool runs the commands that wait on the network or the updater, so the core never waits.
// `post` may be called from any thread; the destructors stop the loops and join their threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/support/scheduler.h"

namespace vg {

class CoreLoop {
 public:
  CoreLoop();
  ~CoreLoop();
  CoreLoop(const CoreLoop&) = delete;
  CoreLoop& operator=(const CoreLoop&) = delete;

  void post(std::function<void()> task);
  bool onCoreThread() const;
  // The tasks posted from other threads that have not started yet: what a long task running now holds
  // up. Tasks the core thread posts itself are not counted (they follow from its own work).
  const std::atomic<uint32_t>& waiting() const;
  // Runs `task` on the core thread after `delayMs`, unless cancelled; core thread only.
  Scheduler::TimerId runAfter(double delayMs, std::function<void()> task);
  void cancel(Scheduler::TimerId id);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 2);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The core's scheduler over the core thread and the worker pool.
class CoreScheduler final : public Scheduler {
 public:
  CoreScheduler(CoreLoop& core, WorkerPool& workers) : core_(core), workers_(workers) {}
  void post(std::function<void()> task) override { core_.post(std::move(task)); }
  TimerId runAfter(double delayMs, std::function<void()> task) override {
    return core_.runAfter(delayMs, std::move(task));
  }
  void cancel(TimerId id) override { core_.cancel(id); }
  void offloadWork(Work work) override;

 private:
  CoreLoop& core_;
  WorkerPool& workers_;
};

}  // namespace vg
