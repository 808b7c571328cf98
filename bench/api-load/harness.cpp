// Load harness for the automation API (bench/api_load.sh drives it). It serves the real server over the
// real core (workbook store, dispatcher, bridge) on a free loopback port.
//
//   api_load_harness serve      prints "PORT TOKEN", serves until standard input closes, then prints the
//                               pending-call count
//   api_load_harness set-cells  8 clients send 10,000 POST /api set_cell calls over keep-alive
//                               connections; then checks that exactly the cells written are in the
//                               workbook, with their values, and that no call is left pending
//   api_load_harness mixed [s]  the mixed load on a sheet of 806,000 numbers for s seconds (default 5):
//                               8 connections read GET /api/cells?range=A1 while 8 others write
//                               POST /api set_cell (goal: writes keep at least 5,000 per second)
//   api_load_harness memory     large replies on a sheet of 1,000 x 1,000 numbers: the heap's peak
//                               while one get_range of the whole block and one GET /api/cells of
//                               200,000 cells are answered, as a multiple of the reply's size (goal: at
//                               most 3x), and the resident size before and after 32 such GET reads,
//                               16 of them at once (goal: back within 100 MB)
//
// VG_API_THREADS sets the server's worker threads (default: the server's own default).
//
// The token is printed only by this throwaway harness, for the load tool; the program never prints it.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/app/app_state.h"
#include "core/automation/api_dispatcher.h"
#include "core/automation/workbook_methods.h"
#include "core/store/workbook_store.h"
#include "core/support/clock.h"
#include "host/api_server.h"
#include "host/api_test_client.h"
#include "host/api_token.h"
#include "host/bridge_state.h"
#include "host/core_loop.h"

// The heap's live bytes and their peak, counted only while `gCounting` is set (the mixed load runs
// without the cost). Frees of blocks taken before counting started are subtracted too, so a window's
// peak can only come out low by what the window frees of older blocks.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void* countedAlloc(size_t n, size_t align = 0) {
  void* p = align ? std::aligned_alloc(align, (std::max<size_t>(n, 1) + align - 1) / align * align)
                  : std::malloc(std::max<size_t>(n, 1));
  if (!p) throw std::bad_alloc();
  if (gCounting.load(std::memory_order_relaxed)) {
    const int64_t live = gLive.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                         static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = gPeak.load();
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
  }
  return p;
}

void countedFree(void* p) noexcept {
  if (!p) return;
  if (gCounting.load(std::memory_order_relaxed)) gLive.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return countedAlloc(n); }
void* operator new[](size_t n) { return countedAlloc(n); }
void* operator new(size_t n, std::align_val_t a) { return countedAlloc(n, static_cast<size_t>(a)); }
void* operator new[](size_t n, std::align_val_t a) { return countedAlloc(n, static_cast<size_t>(a)); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return countedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return countedAlloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { countedFree(p); }
void operator delete[](void* p) noexcept { countedFree(p); }
void operator delete(void* p, size_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t) noexcept { countedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { countedFree(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { countedFree(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { countedFree(p); }

namespace {

using namespace vg;

struct Harness {
  std::unique_ptr<Clock> clock = makeSystemClock();
  WorkbookStore store{*clock};
  AppState app;
  MethodRegistry registry;
  std::shared_ptr<BridgeState> bridge = std::make_shared<BridgeState>();
  CoreLoop core;
  std::unique_ptr<ApiServer> server;

  // Without a block: A1 holds 42. With one: the active sheet holds `rows` x `cols` numbers from A1.
  explicit Harness(int rows = 0, int cols = 0) {
    installWorkbookApiMethods(registry, store, app);
    if (rows == 0) {
      store.setCellValue(0, 0, "42");
    } else {
      Sheet sheet = createSheet("sheet_load", "Data");
      sheet.cells.reserve(size_t(rows) * size_t(cols));
      for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) sheet.cells.set(packKey(r, c), Cell(CellValue(r * 0.25 + c)));
      }
      std::vector<Sheet> sheets;
      sheets.push_back(std::move(sheet));
      store.loadSheets(std::move(sheets), {}, 0);
    }
    ApiState state;
    state.bridge = bridge;
    state.emitter = [this](const std::string& payload) -> std::optional<std::string> {
      core.post([this, payload] { answerBridgeRequest(registry, payload, bridge, &core); });
      return std::nullopt;
    };
    ApiServerOptions options;
    options.port = 0;
    if (const char* threads = std::getenv("VG_API_THREADS")) options.threads = unsigned(std::atoi(threads));
    server = std::make_unique<ApiServer>(std::move(state), std::move(options));
  }
};

// Reads one HTTP/1.1 reply with a Content-Length body from a keep-alive connection.
bool readReply(int fd, std::string& buffer, int& status) {
  char chunk[16384];
  for (;;) {
    const size_t headEnd = buffer.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      const size_t lengthAt = buffer.find("Content-Length: ");
      if (lengthAt == std::string::npos || lengthAt > headEnd) return false;
      const size_t length = std::stoul(buffer.substr(lengthAt + 16));
      if (buffer.size() >= headEnd + 4 + length) {
        status = std::stoi(buffer.substr(9, 3));
        buffer.erase(0, headEnd + 4 + length);
        return true;
      }
    }
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

int setCells() {
  constexpr int kClients = 8;
  constexpr int kCallsPerClient = 1250;
  Harness h;
  const uint16_t port = h.server->port();
  const std::string token = apiToken();
  std::atomic<int> failures{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      const int fd = testing::connectLoopback(port);
      if (fd < 0) {
        failures += kCallsPerClient;
        return;
      }
      std::string buffer;
      for (int i = 0; i < kCallsPerClient; ++i) {
        // Client c writes column c, rows 1.. (A1 holds the seed value and stays as it is).
        const std::string body = R"({"id":)" + std::to_string(i) +
                                 R"(,"method":"set_cell","params":{"row":)" + std::to_string(i + 1) +
                                 R"(,"col":)" + std::to_string(c) + R"(,"value":"v)" + std::to_string(c) +
                                 "_" + std::to_string(i) + R"("}})";
        testing::sendAll(fd, "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-token: " + token +
                                 "\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body);
        int status = 0;
        if (!readReply(fd, buffer, status) || status != 200) ++failures;
      }
      ::close(fd);
    });
  }
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::promise<std::string> verdict;
  h.core.post([&] {
    const Sheet& sheet = *h.store.state().activeSheet();
    size_t wrong = 0;
    for (int c = 0; c < kClients; ++c) {
      for (int i = 0; i < kCallsPerClient; ++i) {
        const Cell* cell = sheet.cells.find(packKey(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(c)));
        const std::string expected = "v" + std::to_string(c) + "_" + std::to_string(i);
        if (!cell || !cell->value.isText() || cell->value.text() != expected) ++wrong;
      }
    }
    const size_t expectedCount = 1 + kClients * kCallsPerClient;
    verdict.set_value("cells " + std::to_string(sheet.cells.size()) + " (expected " +
                      std::to_string(expectedCount) + "), wrong or missing " + std::to_string(wrong));
  });
  const std::string cells = verdict.get_future().get();
  const size_t pending = h.bridge->pendingCount();
  std::printf("set_cell: %d calls from %d clients in %.2f s (%.0f calls/s), failed %d; %s; pending %zu\n",
              kClients * kCallsPerClient, kClients, seconds, kClients * kCallsPerClient / seconds,
              failures.load(), cells.c_str(), pending);
  const bool ok = failures == 0 && pending == 0 && cells.find("wrong or missing 0") != std::string::npos &&
                  cells.find("cells 10001 (") != std::string::npos;
  return ok ? 0 : 1;
}

std::string postText(const std::string& token, const std::string& body) {
  return "POST /api HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-token: " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

std::string getText(const std::string& token, const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-token: " + token + "\r\n\r\n";
}

// Runs `body` on the core thread and waits for it.
template <typename F>
void onCore(Harness& h, F body) {
  std::promise<void> done;
  h.core.post([&] {
    body();
    done.set_value();
  });
  done.get_future().get();
}

int mixed(double seconds) {
  constexpr int kReaders = 8;
  constexpr int kWriters = 8;
  Harness h(806, 1000);  // 806,000 records
  const uint16_t port = h.server->port();
  const std::string token = apiToken();
  std::atomic<bool> stop{false};
  std::atomic<int64_t> reads{0}, writes{0}, failures{0};
  std::vector<int> written(kWriters, 0);
  std::vector<std::thread> clients;
  const std::string readRequest = getText(token, "/api/cells?range=A1");
  for (int c = 0; c < kReaders; ++c) {
    clients.emplace_back([&] {
      const int fd = testing::connectLoopback(port);
      std::string buffer;
      while (fd >= 0 && !stop.load(std::memory_order_relaxed)) {
        testing::sendAll(fd, readRequest);
        int status = 0;
        if (!readReply(fd, buffer, status) || status != 200) {
          ++failures;
          break;
        }
        ++reads;
      }
      if (fd >= 0) ::close(fd);
    });
  }
  for (int c = 0; c < kWriters; ++c) {
    clients.emplace_back([&, c] {
      const int fd = testing::connectLoopback(port);
      std::string buffer;
      int i = 0;
      // Writer c writes column 1001 + c from row 1 down, outside the block the readers read.
      while (fd >= 0 && !stop.load(std::memory_order_relaxed)) {
        const std::string body =
            R"({"id":)" + std::to_string(i) + R"(,"method":"set_cell","params":{"row":)" + std::to_string(i) +
            R"(,"col":)" + std::to_string(1001 + c) + R"(,"value":")" + std::to_string(i) + R"("}})";
        testing::sendAll(fd, postText(token, body));
        int status = 0;
        if (!readReply(fd, buffer, status) || status != 200) {
          ++failures;
          break;
        }
        ++writes;
        written[c] = ++i;
      }
      if (fd >= 0) ::close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& t : clients) t.join();
  size_t wrong = 0;
  onCore(h, [&] {
    const Sheet& sheet = *h.store.state().activeSheet();
    for (int c = 0; c < kWriters; ++c) {
      for (int i = 0; i < written[c]; ++i) {
        const Cell* cell =
            sheet.cells.find(packKey(static_cast<uint32_t>(i), static_cast<uint32_t>(1001 + c)));
        if (!cell || !cell->value.isNumber() || cell->value.number() != i) ++wrong;
      }
    }
  });
  std::printf(
      "mixed load on 806,000 records, %.0f s: reads %.0f/s, writes %.0f/s, failed %lld, "
      "writes missing or wrong %zu, pending %zu\n",
      seconds, reads / seconds, writes / seconds, static_cast<long long>(failures.load()), wrong,
      h.bridge->pendingCount());
  return failures == 0 && wrong == 0 ? 0 : 1;
}

// Resident and peak resident size of this process in MB.
double statusMB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
  }
  return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Sends one request and reads its reply without keeping the body (nothing taken from the heap): answers
// the status, the body's length and a hash of its bytes.
struct Received {
  int status = 0;
  size_t bytes = 0;
  uint64_t hash = 1469598103934665603ull;
};

Received fetch(uint16_t port, const std::string& request) {
  Received r;
  const int fd = testing::connectLoopback(port);
  if (fd < 0) return r;
  testing::sendAll(fd, request);
  char chunk[65536];
  char head[4096];
  size_t headLength = 0;
  size_t bodyLength = 0;
  bool inBody = false;
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    size_t at = 0;
    if (!inBody) {
      for (; at < size_t(n) && headLength < sizeof head - 1; ++at) {
        head[headLength++] = chunk[at];
        if (headLength >= 4 && std::memcmp(head + headLength - 4, "\r\n\r\n", 4) == 0) {
          head[headLength] = 0;
          r.status = std::atoi(head + 9);
          const char* length = strcasestr(head, "Content-Length: ");
          bodyLength = length ? std::strtoull(length + 16, nullptr, 10) : 0;
          inBody = true;
          ++at;
          break;
        }
      }
    }
    if (inBody) {
      r.bytes += size_t(n) - at;
      for (; at < size_t(n); ++at)
        r.hash = (r.hash ^ static_cast<unsigned char>(chunk[at])) * 1099511628211ull;
    }
    if (inBody && r.bytes >= bodyLength) break;
  }
  ::close(fd);
  return r;
}

int memory() {
  Harness h(1000, 1000);
  const uint16_t port = h.server->port();
  const std::string token = apiToken();
  fetch(port, getText(token, "/api/cells?range=A1"));  // every route path warmed once

  struct Case {
    const char* name;
    std::string request;
  };
  const Case cases[] = {
      {"get_range of 1,000 x 1,000 (POST /api)",
       postText(
           token,
           R"({"id":1,"method":"get_range","params":{"startRow":0,"startCol":0,"endRow":999,"endCol":999}})")},
      {"get_cells of 200,000 cells (GET /api/cells?range=A1:ALL200)",
       getText(token, "/api/cells?range=A1:ALL200")},
  };
  bool ok = true;
  for (const Case& c : cases) {
    // The server frees a reply once its write completes, which may come after the client has read it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    malloc_trim(0);
    gPeak = 0;
    gLive = 0;
    resetPeakResident();
    const double residentBefore = statusMB("VmRSS:");
    gCounting = true;
    const auto start = std::chrono::steady_clock::now();
    const Received r = fetch(port, c.request);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    gCounting = false;
    const double replyMB = r.bytes / 1e6;
    const double heapPeakMB = gPeak.load() / 1e6;
    std::printf(
        "%s: status %d, reply %.2f MB (hash %016llx) in %.0f ms; heap peak +%.1f MB = %.2fx the reply; "
        "resident peak +%.1f MB\n",
        c.name, r.status, replyMB, static_cast<unsigned long long>(r.hash), ms, heapPeakMB,
        heapPeakMB / replyMB, statusMB("VmHWM:") - residentBefore);
    ok = ok && r.status == 200 && heapPeakMB <= 3 * replyMB;
  }

  // 16 reads at once (spread over the server's threads), then 16 one after another.
  malloc_trim(0);
  const double before = statusMB("VmRSS:");
  resetPeakResident();
  const std::string big = getText(token, "/api/cells?range=A1:ALL200");
  std::vector<std::thread> readers;
  std::atomic<int> failed{0};
  for (int i = 0; i < 16; ++i) readers.emplace_back([&] { failed += fetch(port, big).status != 200; });
  for (auto& t : readers) t.join();
  const double afterParallel = statusMB("VmRSS:");
  for (int i = 0; i < 16; ++i) failed += fetch(port, big).status != 200;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double after = statusMB("VmRSS:");
  std::printf(
      "32 GET reads of 200,000 cells: resident %.0f MB before, %.0f MB after 16 at once, %.0f MB "
      "after 16 more (peak %.0f MB); %+.0f MB kept, failed %d\n",
      before, afterParallel, after, statusMB("VmHWM:"), after - before, failed.load());
  ok = ok && failed == 0 && after - before <= 100;
  return ok ? 0 : 1;
}

int serve() {
  Harness h;
  std::cout << h.server->port() << " " << apiToken() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  std::cout << "pending " << h.bridge->pendingCount() << std::endl;
  h.server->stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "serve") return serve();
  if (mode == "set-cells") return setCells();
  if (mode == "mixed") return mixed(argc > 2 ? std::atof(argv[2]) : 5.0);
  if (mode == "memory") return memory();
  std::cerr << "usage: api_load_harness serve | set-cells | mixed [seconds] | memory" << std::endl;
  return 2;
}
