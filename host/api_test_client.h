// A plain-socket HTTP/1.1 client for the automation server's tests: sends the exact bytes it is given
// (duplicate headers, broken bodies) to 127.0.0.1 and reads the whole reply of a closing connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "host/api_token.h"

namespace vg::testing {

struct HttpReply {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

inline int connectLoopback(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline void sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

inline HttpReply parseReply(const std::string& raw) {
  HttpReply reply;
  const size_t headEnd = raw.find("\r\n\r\n");
  if (raw.size() < 12 || headEnd == std::string::npos) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  size_t pos = raw.find("\r\n") + 2;
  while (pos < headEnd) {
    const size_t eol = raw.find("\r\n", pos);
    const std::string line = raw.substr(pos, eol - pos);
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    reply.headers.emplace(name, value);
    pos = eol + 2;
  }
  reply.body = raw.substr(headEnd + 4);
  return reply;
}

// Sends `raw` and reads until the server closes the connection.
inline HttpReply exchange(uint16_t port, const std::string& raw) {
  const int fd = connectLoopback(port);
  if (fd < 0) return {};
  sendAll(fd, raw);
  std::string in;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return parseReply(in);
}

// One request with "Connection: close"; `headers` are written as given, each ending in CRLF.
inline std::string rawRequest(const std::string& method, const std::string& target,
                              const std::string& headers, const std::string& body = {}) {
  std::string out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
  if (!body.empty() || method == "POST") out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

// One request to the automation server with its token; a POST body goes as JSON unless `json` is false.
inline HttpReply apiCall(uint16_t port, const std::string& method, const std::string& target,
                         const std::string& body = {}, bool json = true) {
  std::string headers = "x-api-token: " + apiToken() + "\r\n";
  if (method == "POST" && json) headers += "Content-Type: application/json\r\n";
  return testing::exchange(port, rawRequest(method, target, headers, body));
}

// Runs `f` on the loop's own thread (the core's, say) and hands back what it returns.
template <class Loop, class F>
auto onLoop(Loop& loop, F f) {
  std::promise<decltype(f())> done;
  loop.post([&] { done.set_value(f()); });
  return done.get_future().get();
}

// How many of the connections the server closes (an end of stream) within `wait`; what arrives
// before the end is read and dropped.
inline size_t countClosedWithin(const std::vector<int>& fds, std::chrono::milliseconds wait) {
  std::vector<pollfd> open;
  for (int fd : fds) open.push_back({fd, POLLIN, 0});
  size_t closed = 0;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!open.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(open.data(), open.size(), static_cast<int>(left.count())) <= 0) break;
    for (size_t i = open.size(); i-- > 0;) {
      if (!open[i].revents) continue;
      char buf[4096];
      const ssize_t n = ::recv(open[i].fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) continue;
      ++closed;
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  return closed;
}

}  // namespace vg::testing
