// The local automation API: an HTTP server on 127.0.0.1 (port 18428) that admits requests carrying the
// per-run token and hands each operation to the core through the bridge. A request passes, outside in:
// the cross-origin layer, the body limit, the token check, the router, the route handler. The server is
// started on the automation thread only when the environment switches the API on; it runs until the
// process ends and is never joined.
//
// Threads: `ApiServer` runs its own worker threads; its constructor, `port` and `stop` may be called from
// any one thread. The emitter it is given is called on those workers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/shell.h"

namespace vg {

class BridgeState;

inline constexpr uint16_t kApiPort = 18428;
inline constexpr size_t kApiMaxConnections = 4096;
inline constexpr unsigned kDefaultApiThreads = 4;

// Sends one bridge request text to the core; answers an error text when it could not be sent.
using ApiEmitter = std::function<std::optional<std::string>(const std::string& payload)>;

// What every route handler shares; nothing in it changes after the start.
struct ApiState {
  ApiEmitter emitter;
  std::shared_ptr<BridgeState> bridge;
};

struct ApiServerOptions {
  uint16_t port = kApiPort;  // tests pass 0 for a free port
  // How long a call waits for the core's reply.
  std::chrono::milliseconds replyWait = std::chrono::seconds(10);
  // Worker threads; 0: kDefaultApiThreads, or one per logical processor when there are fewer. Every
  // operation waits for the one core thread anyway, and more workers only contend for the loop's queue
  // (and each keeps an allocator pool of its own).
  unsigned threads = 0;
  // Origins that get an Access-Control-Allow-Origin header.
  std::vector<std::string> allowedOrigins;
  size_t maxConnections = kApiMaxConnections;  // tests pass fewer
};

// The page's development server, always allowed as an origin.
inline constexpr const char* kDevServerOrigin = "http://localhost:1427";

struct ApiServerImpl;

class ApiServer {
 public:
  // Connections served at once. Past it a new connection takes the place of the one that has waited
  // longest for a request; when none waits, it is closed as it arrives. Near the cap, connections that
  // send no complete request within a few seconds are closed.
  static constexpr size_t kMaxConnections = kApiMaxConnections;

  // Binds and starts serving. Throws std::runtime_error "Failed to bind API port" and the system's
  // error when the port cannot be bound.
  ApiServer(ApiState state, ApiServerOptions options);
  ~ApiServer();
  ApiServer(const ApiServer&) = delete;
  ApiServer& operator=(const ApiServer&) = delete;

  uint16_t port() const;
  // Stops serving and joins the workers; calls still waiting get no reply.
  void stop();

 private:
  std::shared_ptr<ApiServerImpl> impl_;
};

// Body of the automation thread: serves the API with the application handle and the shared bridge.
void apiThreadMain(AppHandle app, std::shared_ptr<BridgeState> bridge);

}  // namespace vg
