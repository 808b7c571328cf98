#include "host/api_server.h"

#include <malloc.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <iostream>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "host/api_records.h"
#include "host/api_routes.h"
#include "host/api_token.h"
#include "host/bridge_state.h"
#include "host/idle_connections.h"

namespace vg {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Strand = net::strand<net::io_context::executor_type>;

namespace {

// A connection that sends nothing for this long is closed.
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// From three quarters of the connection cap on, the server counts as crowded: connections that have
// waited this long without a complete request are closed at the next sweep, one sweep a second.
constexpr auto kCrowdedIdleTimeout = std::chrono::seconds(2);
constexpr auto kSweepInterval = std::chrono::seconds(1);
// At the cap a new connection takes the place of the one that has waited longest; closes take a moment,
// so this many more may be open meanwhile before new ones are refused outright.
constexpr size_t kEvictionSlack = 64;
// After a refused body: how long and how much of the rest is read and dropped before closing.
constexpr auto kDrainTimeout = std::chrono::seconds(5);
constexpr size_t kMaxDrainBytes = 16u << 20;
// After a failed accept (out of descriptors, for instance): the pause before the next one, so the
// accept loop does not spin.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(50);
// After a reply at least this long has been sent and freed, the allocator gives its free pages back to
// the system: otherwise the pages of large replies stay with the process, in every thread's pool.
constexpr size_t kTrimAfterBytes = 1u << 20;
constexpr const char* kVaryValue = "origin, access-control-request-method, access-control-request-headers";
constexpr const char* kAllowMethods = "GET,POST,PUT,DELETE,OPTIONS";
constexpr const char* kAllowHeaders = "content-type,x-api-token";
constexpr const char* kTokenRefusal = "Missing or invalid X-Api-Token header";
constexpr const char* kHealthBody = R"({"app":"Vellumgrid","status":"ok","version":"0.2.2"})";
constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kJsonType = "application/json";

// Compares over the whole length whatever the input, so the time taken tells nothing about how many
// leading characters matched.
bool tokenMatches(std::string_view given) {
  const std::string& token = apiTokenRef();
  return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

struct Reply {
  unsigned status = 200;
  ReplyBody body;
  const char* contentType = nullptr;  // none for an empty body
  std::string allow;                  // the Allow header of a 405
};

Reply textReply(unsigned status, std::string text) {
  return {status, {std::move(text), {}, {}}, kTextType, {}};
}
Reply jsonReply(unsigned status, ReplyBody body) { return {status, std::move(body), kJsonType, {}}; }
Reply refusalReply(const ApiRefusal& r) { return textReply(r.status, r.text); }

// A response body sent from the three pieces of a ReplyBody as they are, without joining them.
struct PiecesBody {
  using value_type = ReplyBody;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = std::array<net::const_buffer, 3>;

    template <bool isRequest, class Fields>
    explicit writer(const http::header<isRequest, Fields>&, const value_type& body) : body_(body) {}

    void init(beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      ec = {};
      return {
          {const_buffers_type{net::buffer(body_.head), net::buffer(body_.middle), net::buffer(body_.tail)},
           false}};
    }

   private:
    const value_type& body_;
  };
};

// One call waiting for the core's reply. It ends exactly once: answered, timed out, failed at emission
// or abandoned; every end removes its entry from the pending registry.
class BridgeCall : public std::enable_shared_from_this<BridgeCall> {
 public:
  using Done = std::function<void(BridgeOutcome)>;
  enum class End { Reply, Timeout, Failed, Abandoned };

  BridgeCall(Strand strand, std::shared_ptr<BridgeState> bridge, uint64_t id, Done done)
      : strand_(strand), timer_(strand), bridge_(std::move(bridge)), id_(id), done_(std::move(done)) {}

  // Called from the reply slot (under the registry lock), the timer, the emission or the session.
  void end(End how, BridgeState::Reply reply = {}, std::string failure = {}) {
    {
      std::lock_guard lock(mutex_);
      if (ended_) return;
      ended_ = true;
    }
    net::post(strand_, [self = shared_from_this(), how, reply = std::move(reply),
                        failure = std::move(failure)]() mutable { self->finish(how, reply, failure); });
  }

  void startTimer(std::chrono::milliseconds wait) {
    timer_.expires_after(wait);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->end(End::Timeout);
    });
  }

 private:
  void finish(End how, BridgeState::Reply& reply, const std::string& failure) {
    timer_.cancel();
    bridge_->removePending(id_);
    Done done = std::move(done_);
    switch (how) {
      case End::Reply:
        if (auto* answer = std::get_if<MethodResult>(&reply))
          done(outcomeOfAnswer(std::move(*answer)));
        else if (auto* record = std::get_if<Json>(&reply))
          done(judgeBridgeReply(std::move(*record), id_));
        else
          done(judgeBridgeReply(std::nullopt, id_));
        break;
      case End::Timeout:
        done(BridgeOutcome::failure(kBridgeTimeoutText));
        break;
      case End::Failed:
        done(BridgeOutcome::failure(failure));
        break;
      case End::Abandoned:
        break;  // nobody is left to answer
    }
  }

  Strand strand_;
  net::steady_timer timer_;
  std::shared_ptr<BridgeState> bridge_;
  uint64_t id_;
  Done done_;
  std::mutex mutex_;
  bool ended_ = false;
};

}  // namespace

// Sessions and handlers refer to this by plain pointer: the io_context's handlers own the sessions, so
// a shared reference back would keep the whole server alive for ever. The io_context is declared after
// what sessions use, so its destruction (which destroys the sessions left) comes first.
struct ApiServerImpl {
  ApiState state;
  ApiServerOptions options;
  std::atomic<size_t> connections{0};
  IdleConnections idle;
  uint16_t port = 0;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  net::steady_timer sweepTimer{ioc};
  std::vector<std::thread> threads;

  ApiServerImpl(ApiState s, ApiServerOptions o) : state(std::move(s)), options(std::move(o)) {}

  bool originAllowed(std::string_view origin) const {
    if (origin == kDevServerOrigin) return true;
    for (const auto& allowed : options.allowedOrigins) {
      if (origin == allowed) return true;
    }
    return false;
  }

  // Sends one operation to the core; `done` runs on `strand` with the outcome. Answers the call so the
  // session can abandon it, or null when it ended at once (full registry, emission failure).
  std::shared_ptr<BridgeCall> forward(Strand strand, std::string_view method, const Json& params,
                                      BridgeCall::Done done) {
    const uint64_t id = state.bridge->takeId();
    auto call = std::make_shared<BridgeCall>(strand, state.bridge, id, std::move(done));
    std::weak_ptr<BridgeCall> weak = call;
    auto refused = state.bridge->registerPending(id, [weak](BridgeState::Reply reply) {
      if (auto c = weak.lock()) c->end(BridgeCall::End::Reply, std::move(reply));
    });
    if (refused) {
      call->end(BridgeCall::End::Failed, {}, *refused);
      return nullptr;
    }
    std::optional<std::string> emitFailure =
        state.emitter ? state.emitter(bridgeRequestText(id, method, params))
                      : std::optional<std::string>("Failed to emit event: no listener");
    if (emitFailure) {
      call->end(BridgeCall::End::Failed, {}, *emitFailure);
      return nullptr;
    }
    call->startTimer(options.replyWait);
    return call;
  }

  void accept();
  void sweep();
};

namespace {

class ApiSession : public std::enable_shared_from_this<ApiSession> {
 public:
  ApiSession(tcp::socket socket, ApiServerImpl* server)
      : stream_(std::move(socket)), strand_(net::make_strand(server->ioc)), server_(server) {}
  ~ApiSession() {
    server_->idle.remove(ticket_);
    server_->connections.fetch_sub(1);
  }

  void start() {
    std::weak_ptr<ApiSession> weak = shared_from_this();
    ticket_ = server_->idle.add([weak, strand = strand_] {
      net::post(strand, [weak] {
        if (auto self = weak.lock(); self && self->waiting_) self->close();
      });
    });
    net::dispatch(strand_, [self = shared_from_this()] { self->readHeader(); });
  }

 private:
  void readHeader() {
    waiting_ = true;
    server_->idle.waiting(ticket_);
    parser_.emplace();
    // The limit is applied once the header is known: a declared length over it must not fail the
    // header itself, whose fields (the token among them) decide the answer first.
    // (Not boost::none: this Beast compares a length against an empty limit as exceeding it.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(kIdleTimeout);
    http::async_read_header(
        stream_, buffer_, *parser_,
        net::bind_executor(
            strand_, [self = shared_from_this()](beast::error_code ec, size_t) { self->onHeader(ec); }));
  }

  void onHeader(beast::error_code ec) {
    if (ec) return close();
    if (parser_->is_done()) return onBody({});
    if (auto length = parser_->content_length(); length && *length > kMaxApiBodyBytes)
      return onBody(http::error::body_limit);
    parser_->body_limit(kMaxApiBodyBytes);
    // A client that waits for leave to send its body gets it; the checks that come before the body
    // (token, path, method) still answer after it, as they would without the header.
    auto expect = parser_->get().find(http::field::expect);
    if (expect != parser_->get().end() && beast::iequals(expect->value(), "100-continue")) {
      auto go = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
      return http::async_write(
          stream_, *go,
          net::bind_executor(strand_, [self = shared_from_this(), go](beast::error_code ec, size_t) {
            if (ec) return self->close();
            self->readBody();
          }));
    }
    readBody();
  }

  void readBody() {
    http::async_read(stream_, buffer_, *parser_,
                     net::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec, size_t) {
                       self->onBody(ec);
                     }));
  }

  void onBody(beast::error_code ec) {
    waiting_ = false;
    server_->idle.busy(ticket_);
    bodyTooLong_ = false;
    if (ec == http::error::body_limit) {
      // The rest of the body is never read, so this connection cannot carry another request.
      bodyTooLong_ = true;
    } else if (ec) {
      return close();
    }
    stream_.expires_never();
    const auto& req = parser_->get();
    verb_ = req.method();
    keepAlive_ = req.keep_alive() && !bodyTooLong_;
    version_ = req.version();
    origin_.reset();
    if (auto it = req.find(http::field::origin); it != req.end()) origin_ = std::string(it->value());
    handle(req);
  }

  void handle(const http::request<http::string_body>& req) {
    // Cross-origin preflight: answered here, whatever the path and the token.
    if (verb_ == http::verb::options) return send(Reply{200, {}, nullptr, {}}, true);

    const std::string_view target(req.target().data(), req.target().size());
    const std::string_view path = target.substr(0, target.find('?'));
    const std::string_view query =
        target.find('?') == std::string_view::npos ? std::string_view() : target.substr(target.find('?') + 1);

    if (path != "/health" && path != "/api/health") {
      auto it = req.find("x-api-token");
      const std::string_view given =
          it == req.end() ? std::string_view() : std::string_view(it->value().data(), it->value().size());
      if (!tokenMatches(given)) return send(textReply(401, kTokenRefusal));
    }

    const ApiRoute* route = findApiRoute(path);
    if (!route) return send(Reply{404, {}, nullptr, {}});
    const std::string_view verb =
        verb_ == http::verb::head ? "GET"
                                  : std::string_view(req.method_string().data(), req.method_string().size());
    const RouteMethod* method = nullptr;
    for (const auto& m : route->methods) {
      if (m.verb == verb) method = &m;
    }
    if (!method) return send(Reply{405, {}, nullptr, allowHeader(*route)});

    const bool readsBody = method->shape != RouteShape::NoInput && method->shape != RouteShape::Health &&
                           method->shape != RouteShape::RangeQuery;
    if (readsBody && bodyTooLong_) return send(refusalReply(bodyTooLarge()));

    std::optional<std::string_view> contentType;
    if (auto it = req.find(http::field::content_type); it != req.end())
      contentType = std::string_view(it->value().data(), it->value().size());
    const std::string& body = req.body();

    switch (method->shape) {
      case RouteShape::Health:
        return send(jsonReply(200, {kHealthBody, {}, {}}));
      case RouteShape::NoInput:
        return forwardRoute(method->operation, Json::object());
      case RouteShape::JsonBody: {
        auto read = readJsonBody(contentType, body);
        if (auto* r = std::get_if<ApiRefusal>(&read)) return send(refusalReply(*r));
        return forwardRoute(method->operation, std::move(std::get<Json>(read)));
      }
      case RouteShape::NamedRangeUpsert: {
        auto read = readJsonBody(contentType, body);
        if (auto* r = std::get_if<ApiRefusal>(&read)) return send(refusalReply(*r));
        Json& value = std::get<Json>(read);
        const bool existing = value.is_object() && value.contains("existing") && value["existing"] == true;
        return forwardRoute(existing ? "update_named_range" : "define_named_range", std::move(value));
      }
      case RouteShape::Solver: {
        auto read = readJsonBody(contentType, body);
        if (auto* r = std::get_if<ApiRefusal>(&read)) return send(refusalReply(*r));
        return forward(method->operation, std::get<Json>(read),
                       [self = shared_from_this()](BridgeOutcome outcome) {
                         const unsigned status = outcome.ok ? 200 : solverErrorStatus(outcome.error);
                         self->send(jsonReply(status, routeReplyBody(std::move(outcome))));
                       });
      }
      case RouteShape::RangeQuery: {
        auto read = readRangeQuery(query);
        if (auto* r = std::get_if<ApiRefusal>(&read)) return send(refusalReply(*r));
        return forwardRoute(method->operation, Json{{"range", std::get<RangeQuery>(read).range}});
      }
      case RouteShape::SetCells: {
        auto read = readSetCellsBody(contentType, body);
        if (auto* r = std::get_if<ApiRefusal>(&read)) return send(refusalReply(*r));
        return forwardRoute(method->operation,
                            Json{{"cells", std::move(std::get<SetCellsBody>(read).cells)}});
      }
      case RouteShape::Formula: {
        auto read = readFormulaBody(contentType, body);
        if (auto* r = std::get_if<ApiRefusal>(&read)) return send(refusalReply(*r));
        auto& f = std::get<FormulaBody>(read);
        return forwardRoute(method->operation,
                            Json{{"formula", f.formula}, {"context", std::move(f.context)}});
      }
      case RouteShape::Freeze: {
        auto read = readJsonBody(contentType, body);
        if (auto* r = std::get_if<ApiRefusal>(&read)) return send(refusalReply(*r));
        const Json& value = std::get<Json>(read);
        const uint32_t rows = freezeCount(value, "rows");
        const uint32_t cols = freezeCount(value, "cols");
        return forward("set_frozen_rows", Json{{"count", rows}},
                       [self = shared_from_this(), cols](BridgeOutcome first) {
                         if (!first.ok) return self->send(jsonReply(500, routeReplyBody(std::move(first))));
                         self->forwardRoute("set_frozen_cols", Json{{"count", cols}});
                       });
      }
      case RouteShape::Generic: {
        auto read = readApiRequest(contentType, body);
        if (auto* r = std::get_if<ApiRefusal>(&read)) return send(refusalReply(*r));
        auto& request = std::get<ApiRequest>(read);
        return forward(request.method, request.params,
                       [self = shared_from_this(), id = std::move(request.id)](BridgeOutcome outcome) {
                         const unsigned status = outcome.ok ? 200 : 500;
                         self->send(jsonReply(status, apiResponseBody(id, std::move(outcome))));
                       });
      }
    }
  }

  void forwardRoute(std::string_view operation, Json params) {
    forward(operation, params, [self = shared_from_this()](BridgeOutcome outcome) {
      const unsigned status = outcome.ok ? 200 : 500;
      self->send(jsonReply(status, routeReplyBody(std::move(outcome))));
    });
  }

  void forward(std::string_view operation, const Json& params, BridgeCall::Done done) {
    call_ = server_->forward(strand_, operation, params, std::move(done));
    if (call_) watchForHangUp();
  }

  // While a call waits nothing is read, so a client that goes away would go unnoticed; wait until the
  // socket turns readable and look without taking anything: an end of stream or an error abandons the
  // call. Bytes of a pipelined request stop the watch and are read later as usual.
  void watchForHangUp() {
    stream_.socket().async_wait(
        tcp::socket::wait_read,
        net::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec) {
          if (ec || !self->call_) return;
          char byte;
          const ssize_t n = ::recv(self->stream_.socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
          if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) return;
          auto call = std::move(self->call_);
          call->end(BridgeCall::End::Abandoned);
          self->close();
        }));
  }

  void send(Reply reply, bool preflight = false) {
    if (call_) {
      call_.reset();
      beast::error_code ignored;
      stream_.socket().cancel(ignored);
    }
    auto res =
        std::make_shared<http::response<PiecesBody>>(static_cast<http::status>(reply.status), version_);
    if (origin_ && server_->originAllowed(*origin_))
      res->set(http::field::access_control_allow_origin, *origin_);
    res->set(http::field::vary, kVaryValue);
    if (preflight) {
      res->set(http::field::access_control_allow_methods, kAllowMethods);
      res->set(http::field::access_control_allow_headers, kAllowHeaders);
    }
    if (!reply.allow.empty()) res->set(http::field::allow, reply.allow);
    if (reply.contentType) res->set(http::field::content_type, reply.contentType);
    res->keep_alive(keepAlive_);
    if (verb_ == http::verb::head) {
      res->content_length(reply.body.size());
    } else {
      res->body() = std::move(reply.body);
      res->prepare_payload();
    }
    stream_.expires_after(kIdleTimeout);
    if (verb_ == http::verb::head) {
      auto sr = std::make_shared<http::response_serializer<PiecesBody>>(*res);
      sr->split(true);
      http::async_write_header(
          stream_, *sr,
          net::bind_executor(strand_, [self = shared_from_this(), res, sr](beast::error_code ec, size_t) {
            self->afterWrite(ec);
          }));
      return;
    }
    http::async_write(
        stream_, *res,
        net::bind_executor(strand_, [self = shared_from_this(), res](beast::error_code ec, size_t) {
          const bool large = res->body().size() >= kTrimAfterBytes;
          res->body() = {};
          if (large) malloc_trim(0);
          self->afterWrite(ec);
        }));
  }

  void afterWrite(beast::error_code ec) {
    if (!ec && bodyTooLong_) return drain();
    if (ec || !keepAlive_) return close();
    readHeader();
  }

  // The client may still be sending the body that was refused; closing now would reset the connection
  // and lose the reply on its way. Stop sending, then read and drop what comes, within bounds.
  void drain() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kDrainTimeout);
    drainBuffer_.resize(64 * 1024);
    stream_.async_read_some(
        net::buffer(drainBuffer_),
        net::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec, size_t n) {
          self->drained_ += n;
          if (ec || self->drained_ > kMaxDrainBytes) return self->close();
          self->drain();
        }));
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  Strand strand_;
  ApiServerImpl* server_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<BridgeCall> call_;
  std::optional<std::string> origin_;
  http::verb verb_ = http::verb::get;
  unsigned version_ = 11;
  bool keepAlive_ = true;
  bool bodyTooLong_ = false;
  std::vector<char> drainBuffer_;
  size_t drained_ = 0;
  uint64_t ticket_ = 0;
  bool waiting_ = false;  // no complete request since the last reply
};

}  // namespace

void ApiServerImpl::accept() {
  acceptor.async_accept(net::make_strand(ioc), [self = this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !self->acceptor.is_open()) return;
    if (ec) {
      auto timer = std::make_shared<net::steady_timer>(self->ioc, kAcceptRetryDelay);
      timer->async_wait([self, timer](beast::error_code) { self->accept(); });
      return;
    }
    const size_t open = self->connections.fetch_add(1);
    // At the cap a connection that waits for nothing makes room, so a real client always gets in.
    const size_t cap = self->options.maxConnections;
    if (open >= cap && (open >= cap + kEvictionSlack || !self->idle.closeOldestWaiting())) {
      self->connections.fetch_sub(1);
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      std::make_shared<ApiSession>(std::move(socket), self)->start();
    }
    self->accept();
  });
}

void ApiServerImpl::sweep() {
  sweepTimer.expires_after(kSweepInterval);
  sweepTimer.async_wait([self = this](beast::error_code ec) {
    if (ec) return;
    if (self->connections.load() >= self->options.maxConnections * 3 / 4)
      self->idle.closeWaitingLongerThan(kCrowdedIdleTimeout);
    self->sweep();
  });
}

ApiServer::ApiServer(ApiState state, ApiServerOptions options)
    : impl_(std::make_shared<ApiServerImpl>(std::move(state), std::move(options))) {
  // The token exists before the first request, so no request pays for making it.
  apiToken();
  beast::error_code ec;
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), impl_->options.port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("Failed to bind API port: " + ec.message());
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept();
  impl_->sweep();
  unsigned threads = impl_->options.threads;
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, kDefaultApiThreads);
  for (unsigned i = 0; i < threads; ++i)
    impl_->threads.emplace_back([impl = impl_.get()] { impl->ioc.run(); });
}

ApiServer::~ApiServer() { stop(); }

uint16_t ApiServer::port() const { return impl_->port; }

void ApiServer::stop() {
  if (impl_->threads.empty()) return;
  impl_->ioc.stop();
  for (auto& t : impl_->threads) {
    if (t.joinable()) t.join();
  }
  impl_->threads.clear();
  // No thread runs the io_context any more, so the acceptor can be closed from here.
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
}

void apiThreadMain(AppHandle app, std::shared_ptr<BridgeState> bridge) {
  ApiServerOptions options;
  if (!app.pageOrigin.empty()) {
    // The page's own origin, in both of its scheme forms.
    const std::string hostPart = app.pageOrigin.substr(app.pageOrigin.find("://") + 3);
    options.allowedOrigins = {"http://" + hostPart, "https://" + hostPart};
  }
  std::unique_ptr<ApiServer> server;
  try {
    server = std::make_unique<ApiServer>(ApiState{app.emitApiRequest, bridge}, std::move(options));
    bridge->markListening();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return;
  }
  std::cout << "Vellumgrid API server listening on http://127.0.0.1:" << server->port() << std::endl;
  // The server serves on its own workers for the rest of the process; this thread only keeps it.
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  never.wait(lock, [] { return false; });
}

}  // namespace vg
