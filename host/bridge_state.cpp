#include "host/bridge_state.h"

#include "core/automation/api_dispatcher.h"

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
  if (slot) slot(std::monostate{});
}

size_t BridgeState::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void answerBridgeRequest(const MethodRegistry& registry, std::string_view payload,
                         const std::shared_ptr<BridgeState>& bridge) {
  answerApiRequestText(registry, payload, [bridge](ApiAnswer a) {
    if (a.id.is_number_unsigned()) bridge->answer(a.id.get<uint64_t>(), std::move(a.result));
  });
}

}  // namespace vg
