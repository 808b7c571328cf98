#include "host/api_server.h"

#include <condition_variable>
#include <mutex>

#include "host/bridge_state.h"

namespace vg {

void apiThreadMain(AppHandle app, std::shared_ptr<BridgeState> bridge) {
  // The HTTP routes are not served yet; the thread keeps the handle and the bridge for the life of the
  // process, as the server will.
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  never.wait(lock, [] { return false; });
}

}  // namespace vg
