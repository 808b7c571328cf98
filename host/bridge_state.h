// The automation bridge's shared state: one per process, created by the set-up step whether or not the
// automation API runs, so the page's `api_respond` always finds it. It holds the registry of calls that
// wait for the core's reply (request id -> one-shot reply slot) under one lock, and the request counter.
//
// Threads: automation workers register and remove entries; the core thread hands replies over through
// `respond`. The lock is held only for the map operation and the hand-over, never while a caller waits,
// so a reply slot must return at once (it only records the value and wakes its call).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "core/support/json.h"
#include "core/support/method_registry.h"

namespace vg {

class CoreLoop;
class RequestStop;

class BridgeState {
 public:
  // Calls allowed to wait at once; the next one is refused instead of queueing.
  static constexpr size_t kMaxPending = 1024;

  // What a waiting call receives: a reply record as the page sends it through `api_respond` (the call
  // judges it), the core's answer to it (already matched to the call by its id; a large result stays
  // the JSON text the method wrote), or nothing when the entry was removed without a reply.
  using Reply = std::variant<std::monostate, Json, MethodResult>;
  using ReplySlot = std::function<void(Reply)>;

  // Takes the next request id (the first call of a run gets 0).
  uint64_t takeId() { return nextId_.fetch_add(1); }

  // Registers the reply slot of `id`. Answers an error text when the registry is full.
  std::optional<std::string> registerPending(uint64_t id, ReplySlot slot);

  // Hands the page's reply to the waiting call of `id`; an id that is not pending is ignored.
  void respond(uint64_t id, Json response);
  // The same with the core's answer.
  void answer(uint64_t id, MethodResult result);

  // Removes the entry of `id` when it is still there, closing its slot.
  void removePending(uint64_t id);

  size_t pendingCount() const;

  // The core thread's side of running the request `id`: `stop` is told once its call ends without the
  // answer (the caller left or its wait passed) while it runs. False when that happened already (nobody
  // waits for the request: it is not run). endRun when it is done, before `stop` goes.
  bool startRun(uint64_t id, RequestStop& stop);
  void endRun();

  // Set once this process's automation server has bound its port and serves.
  void markListening() { listening_.store(true); }
  bool listening() const { return listening_.load(); }

 private:
  void handOver(uint64_t id, Reply reply);

  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, ReplySlot> pending_;
  std::atomic<uint64_t> nextId_{0};
  std::atomic<bool> listening_{false};
  // The request the core thread runs, and its stop; under mutex_.
  std::optional<uint64_t> running_;
  RequestStop* runStop_ = nullptr;
};

}  // namespace vg

namespace vg {

// Runs one bridge request text through the automation methods of `registry` and hands the answer to
// the call waiting on `bridge`. Core thread, like the methods.
//
// With the core thread's loop, a long request shares the thread with the tasks that queue behind it (page
// calls, other callers): once it has had its share, a request that can be stopped leaves at its next check,
// everything it changed is put back, and it is queued again behind them, so nothing ever sees it half done.
// Its share grows with its age, so it still ends: it runs to its end or to its caller's wait.
void answerBridgeRequest(const MethodRegistry& registry, std::string_view payload,
                         const std::shared_ptr<BridgeState>& bridge, CoreLoop* core = nullptr);

}  // namespace vg
