#include "host/bridge_state.h"

#include <algorithm>
#include <chrono>

#include "core/automation/api_dispatcher.h"
#include "core/support/request_stop.h"
#include "host/core_loop.h"

namespace vg {

std::optional<std::string> BridgeState::registerPending(uint64_t id, ReplySlot slot) {
  std::lock_guard lock(mutex_);
  if (pending_.size() >= kMaxPending)
    return std::string("too many in-flight API requests; try again shortly");
  pending_[id] = std::move(slot);
  return std::nullopt;
}

void BridgeState::respond(uint64_t id, Json response) { handOver(id, std::move(response)); }

void BridgeState::answer(uint64_t id, MethodResult result) { handOver(id, std::move(result)); }

void BridgeState::handOver(uint64_t id, Reply reply) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  ReplySlot slot = std::move(it->second);
  pending_.erase(it);
  // Handed over under the lock so a removal racing with this reply cannot lose or duplicate it.
  if (slot) slot(std::move(reply));
}

void BridgeState::removePending(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  ReplySlot slot = std::move(it->second);
  pending_.erase(it);
  // Still pending: the call ended without the answer, and what runs for it may stop.
  if (running_ == id) runStop_->stopForCaller();
  if (slot) slot(std::monostate{});
}

bool BridgeState::startRun(uint64_t id, RequestStop& stop) {
  std::lock_guard lock(mutex_);
  if (!pending_.contains(id)) return false;
  running_ = id;
  runStop_ = &stop;
  return true;
}

void BridgeState::endRun() {
  std::lock_guard lock(mutex_);
  running_.reset();
  runStop_ = nullptr;
}

size_t BridgeState::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

namespace {

// The least a request runs in a turn before it gives way to the tasks queued behind it. A later turn lasts
// at least half the time since the request's first turn began, so the request still ends: at the latest in
// the first turn that begins twice its own work after the first one; and a task queued behind it waits a
// moment at first, and never longer than half the request's age (or its whole work).
constexpr auto kFirstShare = std::chrono::milliseconds(25);

void runBridgeRequest(const MethodRegistry& registry, std::string_view payload,
                      const std::shared_ptr<BridgeState>& bridge, CoreLoop* core,
                      std::optional<RequestStop::Clock::time_point> firstTurn) {
  // The bridge writes the id first. A request whose call already ended (its caller left, or it waited
  // out its time behind other work) is not run: nobody would read the answer, and the work would only
  // hold up the calls behind it.
  const std::optional<uint64_t> id = leadingRequestId(payload);
  RequestStop stop;
  if (id && !bridge->startRun(*id, stop)) return;
  struct EndRun {
    BridgeState* bridge;
    ~EndRun() {
      if (bridge) bridge->endRun();
    }
  } endRun{id ? bridge.get() : nullptr};
  const auto now = RequestStop::Clock::now();
  if (!firstTurn) firstTurn = now;
  if (core && id)
    stop.giveWayTo(&core->waiting(),
                   now + std::max<RequestStop::Clock::duration>(kFirstShare, (now - *firstTurn) / 2));
  RequestStopScope scope(id ? &stop : nullptr);
  // A method can answer after this turn has returned (a solver run, a macro that waits), when the stop
  // is gone: the answer then only reads what the turn shares with it.
  struct Turn {
    bool live = true;
    bool gaveWay = false;
  };
  auto turn = std::make_shared<Turn>();
  const RequestStop* turnStop = &stop;
  answerApiRequestText(registry, payload, [turn, turnStop, bridge, core](ApiAnswer a) {
    // It left for the tasks behind it and everything it did is undone: its answer is still to come.
    if (turn->live && core && turnStop->left() && !turnStop->callerGone()) {
      turn->gaveWay = true;
      return;
    }
    if (a.id.is_number_unsigned()) bridge->answer(a.id.get<uint64_t>(), std::move(a.result));
  });
  turn->live = false;
  if (!turn->gaveWay) return;
  // Posted from the core thread, so it does not count as waiting: a request queued again never makes
  // another one give way.
  core->post([&registry, text = std::make_shared<const std::string>(payload), bridge, core, firstTurn] {
    runBridgeRequest(registry, *text, bridge, core, firstTurn);
  });
}

}  // namespace

void answerBridgeRequest(const MethodRegistry& registry, std::string_view payload,
                         const std::shared_ptr<BridgeState>& bridge, CoreLoop* core) {
  runBridgeRequest(registry, payload, bridge, core, std::nullopt);
}

}  // namespace vg
