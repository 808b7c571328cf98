#include "core/rules/protection_service.h"

#include <memory>
#include <stdexcept>

#include "core/model/feature_records.h"
#include "core/model/sheet_protection.h"
#include "core/rules/protection_dialog.h"
#include "core/rules/protection_hash.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// The hash made on a worker; nothing when the random source failed (nothing may be thrown there).
std::optional<std::string> hashOffThread(const std::string& password) {
  try {
    return hashProtectionPassword(password);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

constexpr std::string_view kNoHash = "The password could not be hashed";

const Json& member(const Json& params, const char* name) {
  static const Json kNull;
  if (!params.is_object()) return kNull;
  auto it = params.find(name);
  return it == params.end() ? kNull : *it;
}

// A password parameter: absent or null is the empty text; longer than the bound is refused.
std::string passwordParam(const Json& params, const char* name) {
  const Json& v = member(params, name);
  if (v.is_null()) return {};
  if (!v.is_string()) throw std::invalid_argument(std::string(name) + " must be a text");
  const std::string& text = v.get_ref<const std::string&>();
  if (text.size() > kMaxProtectionPasswordLength * 4 || utf::length16(text) > kMaxProtectionPasswordLength)
    throw std::invalid_argument("A password has at most " + std::to_string(kMaxProtectionPasswordLength) +
                                " characters");
  return text;
}

}  // namespace

void RulesProtectionService::verifyProtectionPassword(std::string password, const Json& passwordHash,
                                                      std::function<void(bool)> done) const {
  auto secret = std::make_shared<SecretText>(std::move(password));
  if (!passwordHash.is_string()) return done(false);
  scheduler_.offload(
      [secret, stored = passwordHash.get<std::string>()] { return vg::verifyProtectionPassword(secret->text, stored); },
      std::move(done));
}

void installProtectionMethods(MethodRegistry& registry, WorkbookStore& store, Scheduler& scheduler,
                              std::function<void()> markModified) {
  WorkbookStore* s = &store;
  Scheduler* pool = &scheduler;

  registry.addAsync("hashProtectionPassword", [pool](const Json& p, MethodReply reply) {
    auto secret = std::make_shared<SecretText>(passwordParam(p, "password"));
    pool->offload([secret] { return hashOffThread(secret->text); }, [reply](std::optional<std::string> hash) {
      reply(hash ? MethodResult::success(std::move(*hash)) : MethodResult::failure(std::string(kNoHash)));
    });
  });

  registry.add("protectSheetDialog", [s](const Json&) {
    return MethodResult::success(protectSheetDialogState(*s->state().activeSheet()));
  });

  registry.addAsync("protectSheetFromDialog", [s, pool, markModified](const Json& p, MethodReply reply) {
    auto secret = std::make_shared<SecretText>(passwordParam(p, "password"));
    const SecretText confirm(passwordParam(p, "confirm"));
    if (auto refusal = protectDialogRefusal(secret->text, confirm.text))
      return reply(MethodResult::success(Json{{"error", *refusal}}));
    const std::string sheetId = s->state().activeSheet()->id;
    const Json flags = member(p, "flags");
    auto protect = [s, sheetId, flags, markModified, reply](std::optional<std::string> hash) {
      if (!s->state().sheetById(sheetId)) return reply(MethodResult::success(Json{{"ok", false}}));
      s->setSheetProtection(sheetId, protectionRecord(flags, std::move(hash)));
      if (markModified) markModified();
      reply(MethodResult::success(Json{{"ok", true}}));
    };
    if (secret->text.empty()) return protect(std::nullopt);
    pool->offload([secret] { return hashOffThread(secret->text); }, [protect, reply](std::optional<std::string> hash) {
      if (!hash) return reply(MethodResult::success(Json{{"error", std::string(kNoHash)}}));
      protect(std::move(hash));
    });
  });

  registry.addAsync("unprotectSheetFromDialog", [s, markModified](const Json& p, MethodReply reply) {
    const Sheet& sheet = *s->state().activeSheet();
    const bool wasProtected = isSheetProtected(sheet);
    s->unprotectSheet(sheet.id, passwordParam(p, "password"), [wasProtected, markModified, reply](bool ok) {
      if (!ok) return reply(MethodResult::success(Json{{"error", std::string(kIncorrectPassword)}}));
      if (wasProtected && markModified) markModified();
      reply(MethodResult::success(Json{{"ok", true}}));
    });
  });
}

}  // namespace vg
