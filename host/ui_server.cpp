#include "host/ui_server.h"

#include <malloc.h>
#include <openssl/crypto.h>

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/api_token.h"
#include "host/idle_connections.h"

namespace vg {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr auto kHttpTimeout = std::chrono::seconds(30);
// From this many connections on, connections that have waited this long without a complete request
// are closed at the next sweep, one sweep a second; at the cap a new connection takes the place of the
// one that has waited longest, so the page's own channel always gets in.
constexpr size_t kCrowdedConnections = UiServer::kMaxConnections * 3 / 4;
constexpr auto kCrowdedIdleTimeout = std::chrono::seconds(2);
constexpr auto kSweepInterval = std::chrono::seconds(1);
// Evicted connections take a moment to close; this many more may be open meanwhile.
constexpr size_t kEvictionSlack = 16;
// Longest a stopping server waits for its cancelled operations to finish.
constexpr auto kStopDrainTime = std::chrono::seconds(2);
// Page requests carry no body worth reading.
constexpr uint64_t kMaxHttpBodyBytes = 64 * 1024;

std::string dumpJson(const Json& value) { return stringify(value); }

bool sameSecret(std::string_view given, std::string_view secret) {
  return given.size() == secret.size() && !secret.empty() &&
         CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

std::optional<std::string_view> queryValue(std::string_view target, std::string_view name) {
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    const size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::string_view pathOf(std::string_view target) { return target.substr(0, target.find_first_of("?#")); }

}  // namespace

class ChannelSession;

// A connection the server can cut short when it stops.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void abort() = 0;
};

struct UiServerImpl : std::enable_shared_from_this<UiServerImpl> {
  UiServerOptions options;
  ChannelDispatch dispatch;
  net::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  net::steady_timer sweepTimer{ioc};
  uint16_t port = 0;
  std::atomic<size_t> connections{0};
  IdleConnections idle;  // connections waiting for a request; closers run on the server thread
  // Changed on the server thread; read by `publish` on any thread, under the lock.
  std::set<std::shared_ptr<ChannelSession>> sessions;
  std::mutex sessionsMutex;
  std::vector<std::weak_ptr<Connection>> open;         // every connection; server thread only
  std::atomic<bool> stopped{false};
  std::thread thread;

  void track(std::weak_ptr<Connection> connection) {
    std::erase_if(open, [](const auto& c) { return c.expired(); });
    open.push_back(std::move(connection));
  }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port); }
  void accept();
  void sweep();
};

namespace {

// Counts a connection for as long as its session lives.
class ConnectionTicket {
 public:
  explicit ConnectionTicket(std::atomic<size_t>& count) : count_(count) { ++count_; }
  ~ConnectionTicket() { --count_; }
  ConnectionTicket(const ConnectionTicket&) = delete;
  ConnectionTicket& operator=(const ConnectionTicket&) = delete;

 private:
  std::atomic<size_t>& count_;
};

}  // namespace

class ChannelSession : public Connection, public std::enable_shared_from_this<ChannelSession> {
 public:
  ChannelSession(beast::tcp_stream&& stream, std::shared_ptr<UiServerImpl> server,
                 std::unique_ptr<ConnectionTicket> ticket)
      : ws_(std::move(stream)), server_(std::move(server)), ticket_(std::move(ticket)) {}

  void start(http::request<http::string_body> request) {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A backstop only: reads go piece by piece and stop at the bound themselves (read()).
    ws_.read_message_max(maxMessage() + kReadPiece);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      // A handshake that ends while the server stops is not kept: stop has already closed the others.
      if (ec || self->server_->stopped) return self->abort();
      {
        std::lock_guard lock(self->server_->sessionsMutex);
        self->server_->sessions.insert(self);
      }
      self->server_->track(self);
      self->read();
    });
  }

  // Queues one message text; server thread only.
  void send(std::string text) { send(Outgoing{std::move(text), {}, {}}); }

  // Queues an event behind the replies already on their way through this session's strand: posted from
  // the publishing thread itself, so the page receives replies and events in the order the core made
  // them. Any thread.
  void sendInOrder(std::shared_ptr<const std::string> text) {
    net::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)] { self->send(*text); });
  }

  void abort() override {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  // One message going out, in up to three pieces so a large reply body is sent without being copied
  // into its envelope.
  struct Outgoing {
    std::string head, body, tail;
    size_t size() const { return head.size() + body.size() + tail.size(); }
  };
  static constexpr size_t kReadPiece = 1u << 20;
  // Buffers that grew past this for a large message are given back once it is handled.
  static constexpr size_t kKeptBufferBytes = 1u << 20;

  size_t maxMessage() const {
    return server_->options.maxMessageBytes ? server_->options.maxMessageBytes : UiServer::kMaxMessageBytes;
  }

  void send(Outgoing message) {
    if (closed_) return;
    queue_.push_back(std::move(message));
    if (queue_.size() == 1) write();
  }

  // Reads a message piece by piece, so one over the bound is refused before it is buffered whole.
  void read() {
    ws_.async_read_some(buffer_, kReadPiece, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      if (self->buffer_.size() > self->maxMessage()) return self->refuseTooLarge();
      if (!self->ws_.is_message_done()) return self->read();
      const auto data = self->buffer_.data();
      self->handle(std::string_view(static_cast<const char*>(data.data()), data.size()));
      self->buffer_.consume(self->buffer_.size());
      if (self->buffer_.capacity() > kKeptBufferBytes) self->buffer_ = beast::flat_buffer();
      self->read();
    });
  }

  void refuseTooLarge() {
    buffer_ = beast::flat_buffer();
    const std::string reason = "channel message larger than " + std::to_string(maxMessage()) + " bytes";
    ws_.async_close(websocket::close_reason(websocket::close_code::too_big, reason),
                    [self = shared_from_this()](beast::error_code) { self->close(); });
  }

  void handle(std::string_view text) {
    JsonParseOptions options;
    options.maxDepth = UiServer::kMaxJsonDepth;
    options.maxValues = UiServer::kMessageValueAllowance + text.size() / UiServer::kMessageBytesPerValue;
    options.byteArrayMember = "bytes";
    auto parsed = parseJson(text, options);
    Json message = parsed.value ? std::move(*parsed.value) : Json();
    if (!message.is_object() || !message.contains("id") || !message.contains("method") ||
        !message["method"].is_string()) {
      Json id = message.is_object() && message.contains("id") ? message["id"] : Json(nullptr);
      send(dumpJson(Json{{"id", id}, {"error", "invalid channel request"}}));
      return;
    }
    Json id = message["id"];
    if (inFlight_ >= UiServer::kMaxInFlight) {
      send(dumpJson(Json{{"id", id}, {"error", "too many channel requests in flight"}}));
      return;
    }
    ++inFlight_;
    Json params = Json::object();
    if (auto it = message.find("params"); it != message.end() && !it->is_null()) params = std::move(*it);
    std::string method = message["method"].get<std::string>();
    message = Json();
    std::weak_ptr<ChannelSession> weak = weak_from_this();
    // The reply holds the server's state, so its loop outlives a reply that comes late from a worker.
    server_->dispatch(method, std::move(params),
                      [weak, server = server_, executor = ws_.get_executor(), id](MethodResult result) {
                        Outgoing out;
                        if (!result.ok) {
                          out.head = dumpJson(Json{{"id", id}, {"error", std::move(result.error)}});
                        } else if (!result.valueText.empty()) {
                          out.head = "{\"id\":" + dumpJson(id) + ",\"result\":";
                          out.body = std::move(result.valueText);
                          out.tail = "}";
                        } else {
                          out.head = dumpJson(Json{{"id", id}, {"result", std::move(result.value)}});
                        }
                        result = MethodResult();
                        // After the server stopped nobody would run the task; it would only keep the
                        // server's state alive.
                        if (server->stopped) return;
                        net::post(executor, [weak, server, out = std::move(out)]() mutable {
                          if (auto self = weak.lock()) {
                            --self->inFlight_;
                            self->send(std::move(out));
                          }
                        });
                      });
  }

  void write() {
    ws_.text(true);
    const Outgoing& front = queue_.front();
    const std::array<net::const_buffer, 3> pieces{net::buffer(front.head), net::buffer(front.body),
                                                  net::buffer(front.tail)};
    ws_.async_write(pieces, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      const bool large = self->queue_.front().size() > kTrimAfterBytes;
      self->queue_.pop_front();
      // A large reply leaves many freed blocks behind; hand them back to the system.
      if (large) ::malloc_trim(0);
      if (!self->queue_.empty()) self->write();
    });
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    queue_.clear();
    std::lock_guard lock(server_->sessionsMutex);
    server_->sessions.erase(shared_from_this());
  }

  static constexpr size_t kTrimAfterBytes = 16u << 20;

  websocket::stream<beast::tcp_stream> ws_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  std::shared_ptr<UiServerImpl> server_;
  std::unique_ptr<ConnectionTicket> ticket_;
  size_t inFlight_ = 0;
  bool closed_ = false;
};

namespace {

class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, std::shared_ptr<UiServerImpl> server)
      : stream_(std::move(socket)),
        server_(std::move(server)),
        ticket_(std::make_unique<ConnectionTicket>(server_->connections)) {}
  ~HttpSession() override { server_->idle.remove(idleTicket_); }

  void abort() override {
    beast::error_code ec;
    stream_.socket().close(ec);
  }

  void start() {
    std::weak_ptr<HttpSession> weak = shared_from_this();
    idleTicket_ = server_->idle.add([weak, executor = stream_.get_executor()] {
      net::post(executor, [weak] {
        if (auto self = weak.lock(); self && self->waiting_) self->abort();
      });
    });
    read();
  }

 private:
  void read() {
    if (server_->stopped) return abort();
    waiting_ = true;
    server_->idle.waiting(idleTicket_);
    parser_.emplace();
    parser_->body_limit(kMaxHttpBodyBytes);
    stream_.expires_after(kHttpTimeout);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
      self->waiting_ = false;
      self->server_->idle.busy(self->idleTicket_);
      if (ec) return self->shutdown();
      self->handle(self->parser_->release());
    });
  }

  void handle(http::request<http::string_body> req) {
    const bool head = req.method() == http::verb::head;
    // Only our own address and port: a page on another name that resolves here gets nothing.
    if (req[http::field::host] != server_->host())
      return respond(req, http::status::forbidden, "Forbidden\n");

    const std::string_view target(req.target().data(), req.target().size());
    const std::string_view path = pathOf(target);
    if (path == "/channel") {
      if (!websocket::is_upgrade(req)) return respond(req, http::status::bad_request, "WebSocket only\n");
      const auto token = queryValue(target, "token");
      if (req[http::field::origin] != server_->origin() || !token ||
          !sameSecret(*token, server_->options.secret)) {
        return respond(req, http::status::forbidden, "Forbidden\n");
      }
      auto session = std::make_shared<ChannelSession>(std::move(stream_), server_, std::move(ticket_));
      session->start(std::move(req));
      return;
    }

    if (req.method() != http::verb::get && !head) {
      return respond(req, http::status::method_not_allowed, "Method not allowed\n");
    }
    const std::string key = path == "/" ? "/index.html" : std::string(path);
    const EmbeddedAsset* asset = findAsset(server_->options.assets, key);
    if (!asset) return respond(req, http::status::not_found, "Not found\n");
    // The stored Brotli bytes go out as they are where the browser takes them: nothing to unpack here,
    // and a fifth of the bytes to pass to the page.
    const auto accepted = req[http::field::accept_encoding];
    if (acceptsBrotli(std::string_view(accepted.data(), accepted.size())))
      return respond(req, http::status::ok, std::string(asset->compressed), contentTypeFor(key), "br");
    auto body = unpackAsset(*asset);
    if (!body) return respond(req, http::status::internal_server_error, "Damaged page file\n");
    respond(req, http::status::ok, std::move(*body), contentTypeFor(key), std::string_view());
  }

  // `encoding`: the Content-Encoding of an asset's body (empty for none); replies other than assets
  // leave it out.
  void respond(const http::request<http::string_body>& req, http::status status, std::string body,
               std::string_view contentType = "text/plain; charset=utf-8",
               std::optional<std::string_view> encoding = std::nullopt) {
    auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
    res->set(http::field::server, "Vellumgrid");
    res->set(http::field::content_type, std::string(contentType));
    if (encoding) {
      if (!encoding->empty()) res->set(http::field::content_encoding, std::string(*encoding));
      res->set(http::field::vary, "Accept-Encoding");
    }
    res->set("Content-Security-Policy", server_->options.contentSecurityPolicy);
    res->set("X-Content-Type-Options", "nosniff");
    res->set(http::field::cache_control, "no-cache");
    res->set("Referrer-Policy", "no-referrer");
    res->keep_alive(req.keep_alive() && status == http::status::ok);
    const bool head = req.method() == http::verb::head;
    res->body() = std::move(body);
    res->prepare_payload();
    if (head) res->body().clear();
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec || !res->keep_alive()) return self->shutdown();
      self->read();
    });
  }

  void shutdown() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<UiServerImpl> server_;
  std::unique_ptr<ConnectionTicket> ticket_;
  uint64_t idleTicket_ = 0;
  bool waiting_ = false;  // no complete request since the last reply
};

}  // namespace

void UiServerImpl::accept() {
  acceptor.async_accept(
      net::make_strand(ioc), [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        if (self->stopped) {  // accepted just before stop closed the acceptor
          beast::error_code ignored;
          socket.close(ignored);
          return;
        }
        if (!ec) {
          const size_t open = self->connections.load();
          if (open >= UiServer::kMaxConnections &&
              (open >= UiServer::kMaxConnections + kEvictionSlack || !self->idle.closeOldestWaiting())) {
            beast::error_code ignored;
            socket.close(ignored);
          } else {
            // Replies and events are small messages written back to back; without this the second
            // waits for the page's delayed acknowledgement of the first (tens of milliseconds).
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto session = std::make_shared<HttpSession>(std::move(socket), self);
            self->track(session);
            session->start();
          }
        }
        self->accept();
      });
}

void UiServerImpl::sweep() {
  sweepTimer.expires_after(kSweepInterval);
  sweepTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->stopped) return;
    if (self->connections.load() >= kCrowdedConnections)
      self->idle.closeWaitingLongerThan(kCrowdedIdleTimeout);
    self->sweep();
  });
}

UiServer::UiServer(UiServerOptions options, ChannelDispatch dispatch)
    : impl_(std::make_shared<UiServerImpl>()) {
  impl_->options = std::move(options);
  impl_->dispatch = std::move(dispatch);
  beast::error_code ec;
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), impl_->options.port);
  impl_->acceptor.open(endpoint.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error("the ui server cannot listen on 127.0.0.1: " + ec.message());
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->accept();
  impl_->sweep();
  impl_->thread = std::thread([impl = impl_] { impl->ioc.run(); });
}

UiServer::~UiServer() { stop(); }

void UiServer::stop() {
  if (impl_->stopped.exchange(true)) return;
  impl_->ioc.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  // The server thread is gone, so its state is ours now. Every waiting operation holds the server's
  // state, which holds the loop that holds the operation: close what they wait on and let them finish,
  // so that nothing is left to keep the state alive.
  beast::error_code ec;
  impl_->acceptor.close(ec);
  impl_->sweepTimer.cancel();
  for (const auto& connection : impl_->open) {
    if (auto live = connection.lock()) live->abort();
  }
  impl_->open.clear();
  {
    std::lock_guard lock(impl_->sessionsMutex);
    impl_->sessions.clear();
  }
  impl_->ioc.restart();
  impl_->ioc.run_for(kStopDrainTime);
}

uint16_t UiServer::port() const { return impl_->port; }

std::string UiServer::origin() const { return impl_->origin(); }

std::string UiServer::pageUrl() const { return impl_->origin() + "/#" + impl_->options.secret; }

void UiServer::publish(std::string_view event, const Json& data) {
  if (impl_->stopped) return;
  auto text = std::make_shared<const std::string>(dumpJson(Json{{"event", event}, {"data", data}}));
  std::lock_guard lock(impl_->sessionsMutex);
  for (const auto& session : impl_->sessions) session->sendInOrder(text);
}

std::string makeChannelSecret() {
  std::string secret = randomHex(32);
  if (secret.empty()) throw std::runtime_error("the system's random source is unavailable");
  return secret;
}

}  // namespace vg
