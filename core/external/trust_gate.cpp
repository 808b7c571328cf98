#include "core/external/trust_gate.h"

#include <algorithm>
#include <array>
#include <random>

#include <fmt/format.h>

namespace vg {
namespace {

struct CapabilityText {
  ExternalCapability capability;
  std::string_view name;
  std::string_view sentence;
};

constexpr std::array<CapabilityText, 4> kCapabilities{{
    {ExternalCapability::kNetwork, "network",
     "make network requests to servers this file chooses (IMPORTDATA, IMPORTHTML, IMPORTFEED, IMPORTCSV, "
     "IMPORTTEXT, WEBSERVICE)"},
    {ExternalCapability::kAi, "ai",
     "send this workbook's prompts and surrounding cell context to your configured AI provider (=AI)"},
    {ExternalCapability::kWorkbookRead, "workbook-read",
     "read data out of other workbook files next to this one on your disk (IMPORTRANGE)"},
    {ExternalCapability::kCode, "code", "execute code contained in this file on your computer (=JS)"},
}};

const CapabilityText& textOf(ExternalCapability capability) {
  return kCapabilities[static_cast<size_t>(capability)];
}

}  // namespace

std::string_view capabilityName(ExternalCapability capability) { return textOf(capability).name; }
std::string_view capabilityDescription(ExternalCapability capability) { return textOf(capability).sentence; }

Json TrustState::toJson() const {
  Json names = Json::array();
  Json descriptions = Json::object();
  for (ExternalCapability c : blocked) {
    names.push_back(capabilityName(c));
    descriptions[std::string(capabilityName(c))] = capabilityDescription(c);
  }
  return Json{{"trusted", trusted}, {"blocked", names}, {"blockedCount", blockedCount},
              {"descriptions", descriptions}};
}

std::string makeTrustRunId() {
  // std::random_device reads the kernel's cryptographic source (getrandom) on this platform.
  std::random_device source;
  std::string id;
  for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", static_cast<uint32_t>(source()));
  return id;
}

ExternalTrustGate::ExternalTrustGate(std::string runId) : runId_(std::move(runId)) { reset(false); }

void ExternalTrustGate::reset(bool trusted) {
  token_ = fmt::format("wbt1:{}:{}", runId_, ++tokenCounter_);
  rebuild(trusted, {}, 0, true);
}

void ExternalTrustGate::rebuild(bool trusted, std::vector<ExternalCapability> blocked, int count,
                                bool notify) {
  auto state = std::make_shared<TrustState>();
  state->trusted = trusted;
  state->blocked = std::move(blocked);
  state->blockedCount = count;
  snapshot_ = std::move(state);
  if (!notify) return;
  // A listener may unsubscribe while being told; tell a copy of the list.
  const auto listeners = listeners_;
  for (const auto& [id, listener] : listeners) listener(snapshot_);
}

bool ExternalTrustGate::trustCurrentWorkbook() {
  if (snapshot_->trusted) return false;
  rebuild(true, {}, 0, true);
  return true;
}

bool ExternalTrustGate::admit(ExternalCapability capability) {
  if (snapshot_->trusted) return true;
  std::vector<ExternalCapability> blocked = snapshot_->blocked;
  const bool isNew = std::find(blocked.begin(), blocked.end(), capability) == blocked.end();
  if (isNew) blocked.push_back(capability);
  int count = snapshot_->blockedCount;
  if (count < kMaxBlockedCount) {
    ++count;
  } else if (!isNew) {
    return false;
  }
  rebuild(false, std::move(blocked), count, isNew);
  return false;
}

LoadTrust ExternalTrustGate::classifyWorkbookToken(std::string_view token) const {
  return !token.empty() && token == token_ && snapshot_->trusted ? LoadTrust::kInherit : LoadTrust::kExternal;
}

uint64_t ExternalTrustGate::subscribe(Listener listener) {
  const uint64_t id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void ExternalTrustGate::unsubscribe(uint64_t id) {
  std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void installTrustMethods(MethodRegistry& registry, ExternalTrustGate& gate, EventPublisher& events) {
  ExternalTrustGate* g = &gate;
  registry.add("getTrustState", [g](const Json&) { return MethodResult::success(g->snapshot()->toJson()); });
  gate.subscribe([&events](const std::shared_ptr<const TrustState>& state) {
    events.publish("trustState", state->toJson());
  });
}

}  // namespace vg
