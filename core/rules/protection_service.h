// The store's password check for protected sheets, run on the worker pool: the key derivation takes tens of
// milliseconds (up to a second for the largest round count a file may ask for), and the core thread goes on
// answering the page meanwhile. Also the channel methods of protection:
// - `hashProtectionPassword` {password}: a fresh hash text, made on the worker pool;
// - `protectSheetDialog`: the Protect Sheet dialog's start state for the active sheet (protection_dialog.h);
// - `protectSheetFromDialog` {password, confirm, flags}: protects the active sheet, {ok} or {error};
// - `unprotectSheetFromDialog` {password}: {ok} or {error: "Incorrect password"}.
// Protecting and unprotecting mark the workbook modified. Core thread only.
#pragma once

#include <functional>

#include "core/store/store_services.h"
#include "core/store/workbook_store.h"
#include "core/support/method_registry.h"
#include "core/support/scheduler.h"

namespace vg {

class RulesProtectionService : public ProtectionService {
 public:
  // The scheduler must outlive the service.
  explicit RulesProtectionService(Scheduler& scheduler) : scheduler_(scheduler) {}
  void verifyProtectionPassword(std::string password, const Json& passwordHash,
                                std::function<void(bool)> done) const override;

 private:
  Scheduler& scheduler_;
};

void installProtectionMethods(MethodRegistry& registry, WorkbookStore& store, Scheduler& scheduler,
                              std::function<void()> markModified);

namespace api {
class Installer;
// The automation methods get_protection, set_protection, protection:sheet, protection:cell_lock and
// protection:workbook on the active sheet (protection_api.cpp).
void installProtectionApiMethods(Installer& in);
}  // namespace api

}  // namespace vg
