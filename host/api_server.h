// The local automation API's thread. Started by the set-up step only when the environment switches the
// API on; runs until the process ends and is never joined. A failure inside it ends only that thread.
#pragma once

#include <memory>

#include "host/shell.h"

namespace vg {

class BridgeState;

// Body of the automation thread: serves the API with the application handle and the shared bridge.
void apiThreadMain(AppHandle app, std::shared_ptr<BridgeState> bridge);

}  // namespace vg
