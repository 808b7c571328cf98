/*
 * Runs tasks one at a time on a single thread through an Asio context, and slower work on a thread
 * pool that posts its follow-up back to that thread. Timers sit in a map without a lock, so they
 * are started and cancelled on the core thread only. Destroying the loop or the pool lets running
 * tasks finish and drops those still queued.
 */
#include "host/core_loop.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <map>
#include <thread>

namespace vg {

namespace net = boost::asio;

struct CoreLoop::Impl {
  net::io_context context{1};
  // Without this guard run() would return as soon as the queue is empty, and the thread would end.
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(context);
  std::thread thread;
  // Pending timers; touched on the core thread only.
  std::map<Scheduler::TimerId, std::unique_ptr<net::steady_timer>> timers;
  Scheduler::TimerId nextTimer = 1;
  std::atomic<uint32_t> waiting{0};
};

CoreLoop::CoreLoop() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->context.run(); });
}

CoreLoop::~CoreLoop() {
  impl_->work.reset();
  impl_->context.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void CoreLoop::post(std::function<void()> task) {
  if (onCoreThread()) return net::post(impl_->context, std::move(task));
  // Counted before posting: otherwise the task could start first and take the unsigned count below
  // zero.
  impl_->waiting.fetch_add(1, std::memory_order_relaxed);
  net::post(impl_->context, [impl = impl_.get(), task = std::move(task)] {
    impl->waiting.fetch_sub(1, std::memory_order_relaxed);
    task();
  });
}

bool CoreLoop::onCoreThread() const { return std::this_thread::get_id() == impl_->thread.get_id(); }

const std::atomic<uint32_t>& CoreLoop::waiting() const { return impl_->waiting; }

Scheduler::TimerId CoreLoop::runAfter(double delayMs, std::function<void()> task) {
  const Scheduler::TimerId id = impl_->nextTimer++;
  auto timer = std::make_unique<net::steady_timer>(impl_->context);
  // Negative delays become zero; 1.5 ms becomes 1500 microseconds.
  timer->expires_after(std::chrono::microseconds(static_cast<int64_t>(std::max(0.0, delayMs) * 1000)));
  timer->async_wait([impl = impl_.get(), id, task = std::move(task)](const boost::system::error_code& ec) {
    if (ec) return;  // cancelled
    // A timer cancelled after it expired, with its handler already queued, arrives without an
    // error; its missing entry stops it here.
    auto it = impl->timers.find(id);
    if (it == impl->timers.end()) return;
    impl->timers.erase(it);
    task();
  });
  // Storing it after async_wait is early enough, as the handler needs this same thread.
  impl_->timers.emplace(id, std::move(timer));
  return id;
}

void CoreLoop::cancel(Scheduler::TimerId id) {
  // Erasing destroys the timer, which cancels its wait.
  impl_->timers.erase(id);
}

struct WorkerPool::Impl {
  explicit Impl(unsigned threads) : pool(threads) {}
  net::thread_pool pool;
};

WorkerPool::WorkerPool(unsigned threads) : impl_(std::make_unique<Impl>(threads)) {}

WorkerPool::~WorkerPool() {
  impl_->pool.stop();
  impl_->pool.join();
}

void WorkerPool::post(std::function<void()> task) { net::post(impl_->pool, std::move(task)); }

void CoreScheduler::offloadWork(Work work) {
  CoreLoop* core = &core_;
  workers_.post([core, work = std::move(work)] {
    std::function<void()> then;
    try {
      then = work();
    } catch (...) {
      // Offloaded work answers its own failures; anything else is dropped here, not on a worker.
    }
    // Empty when the work threw or has no follow-up.
    if (then) core->post(std::move(then));
  });
}

}  // namespace vg
