// The core thread and the worker pool. The core thread runs one event loop that owns all core state:
// every channel method and every store action runs there, one at a time, in the order posted. The
// worker pool runs the commands that wait on the network or the updater, so the core never waits.
// `post` may be called from any thread; the destructors stop the loops and join their threads.
#pragma once

#include <functional>
#include <memory>

namespace vg {

class CoreLoop {
 public:
  CoreLoop();
  ~CoreLoop();
  CoreLoop(const CoreLoop&) = delete;
  CoreLoop& operator=(const CoreLoop&) = delete;

  void post(std::function<void()> task);
  bool onCoreThread() const;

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

}  // namespace vg
