// The trust gate of external content: whether the open workbook may reach outside itself (web reads,
// other workbook files, the AI provider, code), which of those it tried while it was not allowed to, and
// the workbook token that lets a version snapshot inherit the trust of the load it was taken under.
//
// Trust belongs to this run only: the gate starts untrusted, nothing of it is saved, and every load but
// an inheriting one sets it anew (the workbook store calls the TrustGate operations). Readers (the
// external-content banner) get an immutable snapshot that is a new object after every change and the same
// object between changes, and listeners told about each change that matters to them.
//
// Core thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/store_services.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"

namespace vg {

enum class ExternalCapability { kNetwork, kAi, kWorkbookRead, kCode };

// "network", "ai", "workbook-read", "code".
std::string_view capabilityName(ExternalCapability capability);
// The sentence the banner lists for a blocked capability.
std::string_view capabilityDescription(ExternalCapability capability);

struct TrustState {
  bool trusted = false;
  std::vector<ExternalCapability> blocked;  // in the order first blocked, each once
  int blockedCount = 0;                     // blocked attempts, up to kMaxBlockedCount
  // {trusted, blocked: [names], blockedCount, descriptions: {name: sentence}}
  Json toJson() const;
};

inline constexpr int kMaxBlockedCount = 1000;

// 32 lowercase hex digits from 16 bytes of the system's cryptographic random source.
std::string makeTrustRunId();

class ExternalTrustGate : public TrustGate {
 public:
  using Listener = std::function<void(const std::shared_ptr<const TrustState>&)>;

  // The run id names this run of the program in workbook tokens; the first token is minted here.
  explicit ExternalTrustGate(std::string runId = makeTrustRunId());

  void markWorkbookTrusted() override { reset(true); }
  void markWorkbookUntrusted() override { reset(false); }
  bool trustCurrentWorkbook() override;
  void clearExternalCaches() override {
    if (clearCaches_) clearCaches_();
  }
  bool isTrusted() const override { return snapshot_->trusted; }
  std::string workbookToken() const override { return token_; }

  // Whether an attempt of `capability` may run; when it may not, it is recorded as blocked.
  bool admit(ExternalCapability capability);

  std::shared_ptr<const TrustState> snapshot() const { return snapshot_; }
  // "inherit" when `token` is the current token of a trusted workbook, else "external".
  LoadTrust classifyWorkbookToken(std::string_view token) const;

  uint64_t subscribe(Listener listener);
  void unsubscribe(uint64_t id);
  // What clearExternalCaches empties (the resolvers' caches).
  void setCacheClearer(std::function<void()> clear) { clearCaches_ = std::move(clear); }

 private:
  void reset(bool trusted);
  void rebuild(bool trusted, std::vector<ExternalCapability> blocked, int count, bool notify);

  std::string runId_;
  uint64_t tokenCounter_ = 0;
  std::string token_;
  std::shared_ptr<const TrustState> snapshot_;
  std::vector<std::pair<uint64_t, Listener>> listeners_;
  uint64_t nextListenerId_ = 1;
  std::function<void()> clearCaches_;
};

// The page's view of the gate: the query "getTrustState" and the "trustState" event after each change.
void installTrustMethods(MethodRegistry& registry, ExternalTrustGate& gate, EventPublisher& events);

}  // namespace vg
