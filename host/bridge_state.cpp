#include "host/bridge_state.h"

namespace vg {

std::optional<std::string> BridgeState::registerPending(uint64_t id, ReplySlot slot) {
  std::lock_guard lock(mutex_);
  if (pending_.size() >= kMaxPending)
    return std::string("too many in-flight API requests; try again shortly");
  pending_[id] = std::move(slot);
  return std::nullopt;
}

void BridgeState::respond(uint64_t id, Json response) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  ReplySlot slot = std::move(it->second);
  pending_.erase(it);
  // Handed over under the lock so a removal racing with this reply cannot lose or duplicate it.
  if (slot) slot(std::move(response));
}

void BridgeState::removePending(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = pending_.find(id);
  if (it == pending_.end()) return;
  ReplySlot slot = std::move(it->second);
  pending_.erase(it);
  if (slot) slot(std::nullopt);
}

size_t BridgeState::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace vg
