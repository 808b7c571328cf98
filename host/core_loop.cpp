#include "host/core_loop.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <thread>

namespace vg {

namespace net = boost::asio;

struct CoreLoop::Impl {
  net::io_context context{1};
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(context);
  std::thread thread;
};

CoreLoop::CoreLoop() : impl_(std::make_unique<Impl>()) {
  impl_->thread = std::thread([impl = impl_.get()] { impl->context.run(); });
}

CoreLoop::~CoreLoop() {
  impl_->work.reset();
  impl_->context.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void CoreLoop::post(std::function<void()> task) { net::post(impl_->context, std::move(task)); }

bool CoreLoop::onCoreThread() const { return std::this_thread::get_id() == impl_->thread.get_id(); }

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

}  // namespace vg
