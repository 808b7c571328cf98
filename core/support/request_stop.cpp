#include "core/support/request_stop.h"

namespace vg {
namespace {
thread_local RequestStop* tRequestStop = nullptr;
}  // namespace

RequestStop* currentRequestStop() { return tRequestStop; }

RequestStopScope::RequestStopScope(RequestStop* stop) : outer_(tRequestStop) { tRequestStop = stop; }

RequestStopScope::~RequestStopScope() { tRequestStop = outer_; }

}  // namespace vg
