// Clients that try to hold or flood the server before the gate has a say:
// headers dripped slowly on many connections, headers without end, bodies
// far wider than any the page sends. The page must keep answering, each
// such request must be refused with the four security headers, and the
// program's memory must not grow with what the clients send.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/robust/served_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::StartedProgram;
using testing::TempDir;

const char* const kSecurityHeaders[] = {"Content-Security-Policy: default-src 'none';",
                                        "X-Content-Type-Options: nosniff", "Referrer-Policy: no-referrer",
                                        "Cache-Control: no-store"};

class Guards : public ::testing::Test {
 protected:
  Guards()
      : program_(testing::start_program(dir_.path(), dir_ / "data", {"ASAN_OPTIONS=quarantine_size_mb=16"})),
        address_(testing::read_address(*program_)) {}

  void SetUp() override { ASSERT_NE(address_.port, 0); }

  std::string host_line() const { return "Host: 127.0.0.1:" + std::to_string(address_.port) + "\r\n"; }
  std::string page_headers() const {
    return host_line() + "X-Trelm-Token: " + address_.token + "\r\nConnection: close\r\n";
  }
  testing::RawReply get_page() const {
    return testing::raw_exchange(address_.port, "GET / HTTP/1.1\r\n" + host_line() + "Connection: close\r\n\r\n");
  }
  long peak_kib() const { return testing::memory_of(program_->pid()).hwm_kib; }

  static void expect_security_headers(const testing::RawReply& reply, const std::string& what) {
    for (const char* header : kSecurityHeaders) {
      EXPECT_NE(reply.head.find(std::string("\r\n") + header), std::string::npos)
          << what << " lacks " << header << ":\n"
          << reply.head;
    }
  }

  TempDir dir_;
  std::unique_ptr<StartedProgram> program_;
  testing::PageAddress address_;
};

TEST_F(Guards, SixtyFourSlowDripsLeaveThePageAnsweringAndAreCutOff) {
  constexpr int kDrips = 64;
  constexpr int kLinesAtMost = 15;  // 30 s of dripping: far past the deadline, far below the line bound
  std::vector<std::unique_ptr<testing::SilentConnection>> drips;
  for (int i = 0; i < kDrips; ++i) {
    drips.push_back(std::make_unique<testing::SilentConnection>(address_.port, "GET / HTTP/1.1\r\n" + host_line()));
    ASSERT_TRUE(drips.back()->connected()) << i;
  }
  // One header line on every connection every 2 seconds, until the server has closed them all.
  std::atomic<int> open_drips{kDrips};
  std::atomic<int> rounds{0};
  std::thread dripper([&] {
    for (int line = 0; line < kLinesAtMost && open_drips > 0; ++line) {
      int open = 0;
      for (auto& drip : drips) open += drip->say("X-Drip-" + std::to_string(line) + ": slow\r\n") ? 1 : 0;
      open_drips = open;
      ++rounds;
      for (int wait = 0; wait < 20 && open_drips > 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int still = 0;
        for (auto& drip : drips) still += drip->closed_by_server(0) ? 0 : 1;
        open_drips = still;
      }
    }
  });
  while (rounds < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // While every drip is still being fed, the page is served.
  const auto asked = std::chrono::steady_clock::now();
  const testing::RawReply page = get_page();
  const auto answered_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count();
  const int open_when_answered = open_drips;
  dripper.join();

  std::printf("[ figures  ] GET / answered in %lld ms beside %d dripping connections; all cut off after %d lines\n",
              static_cast<long long>(answered_ms), open_when_answered, rounds.load());
  EXPECT_EQ(page.status, 200) << page.head;
  EXPECT_EQ(open_when_answered, kDrips) << "the page waited for drips to be cut off";
  EXPECT_EQ(open_drips, 0) << "a request whose header never ends is ended by the server";
  EXPECT_LT(rounds, kLinesAtMost);
  EXPECT_EQ(get_page().status, 200);
}

TEST_F(Guards, AHeaderOfTooManyLinesOrBytesIsRefusedWith431) {
  struct Case {
    std::string name;
    std::string lines;
  } cases[] = {
      {"101 short lines",
       [] {
         std::string lines;
         for (int i = 0; i < 101; ++i) lines += "X-Line-" + std::to_string(i) + ": a\r\n";
         return lines;
       }()},
      {"9 lines of 8,000 bytes",
       [] {
         std::string lines;
         for (int i = 0; i < 9; ++i) lines += "X-Wide-" + std::to_string(i) + ": " + std::string(8000, 'w') + "\r\n";
         return lines;
       }()},
  };
  for (const Case& c : cases) {
    for (const char* target : {"/", "/api/state"}) {
      testing::RawReply reply = testing::raw_exchange(
          address_.port, std::string("GET ") + target + " HTTP/1.1\r\n" + page_headers() + c.lines + "\r\n");
      EXPECT_EQ(reply.status, 431) << c.name << " " << target << ": " << reply.head;
      expect_security_headers(reply, c.name);
    }
  }
  // Just within both bounds: 100 header lines, the page's own among them.
  std::string lines;
  for (int i = 0; i < 97; ++i) lines += "X-Line-" + std::to_string(i) + ": " + std::string(500, 'a') + "\r\n";
  testing::RawReply reply =
      testing::raw_exchange(address_.port, "GET /api/state HTTP/1.1\r\n" + page_headers() + lines + "\r\n");
  EXPECT_EQ(reply.status, 200) << reply.head;
}

TEST_F(Guards, AHeaderFloodLeavesMemoryFlat) {
  // Eight clients, each sending 8 MiB of 8 KB header lines: kept, they would
  // cost the program more than the 64 MiB they are.
  constexpr int kClients = 8;
  constexpr std::size_t kEach = 8u << 20;
  constexpr long kFloodKib = kClients * (kEach >> 10);
  ASSERT_EQ(get_page().status, 200);
  const long before = peak_kib();
  std::vector<std::size_t> sent(kClients);
  std::vector<std::thread> clients;
  const std::string line = "X-Flood: " + std::string(8000, 'f') + "\r\n";
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back(
        [&, c] { sent[c] = testing::flood(address_.port, "GET / HTTP/1.1\r\n" + host_line(), line, kEach); });
  }
  for (std::thread& client : clients) client.join();
  const long growth = peak_kib() - before;
  std::size_t total = 0;
  for (std::size_t bytes : sent) total += bytes;
  std::printf("[ figures  ] header flood: %zu KiB taken from %d clients; peak memory grew by %ld KiB\n", total >> 10,
              kClients, growth);
  EXPECT_LT(growth, kFloodKib / 4);
  EXPECT_EQ(get_page().status, 200);
}

TEST_F(Guards, AJsonBodyOver64KiBIsRefusedWith413BeforeItIsRead) {
  const std::string head = "POST /api/decide HTTP/1.1\r\n" + page_headers() + "Content-Type: application/json\r\n";
  // Only the head is sent: the refusal comes without waiting for the body.
  for (const std::string target : {"/api/decide", "/api/add", "/api/scan", "/api/report", "/api/statement/remove",
                                   "/api/telemetry", "/api/forget", "/api/state", "/"}) {
    const std::string method = target == "/api/state" || target == "/" ? "GET " : "POST ";
    testing::RawReply reply = testing::raw_exchange(
        address_.port, method + target + " HTTP/1.1\r\n" + page_headers() + "Content-Length: 65537\r\n\r\n");
    EXPECT_EQ(reply.status, 413) << target << ": " << reply.head;
    expect_security_headers(reply, target);
  }
  // A body in chunks announces no length; it is refused as it passes the bound.
  const std::string chunk = std::string(32768, ' ');
  std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 3; ++i) chunked += "8000\r\n" + chunk + "\r\n";
  chunked += "0\r\n\r\n";
  testing::RawReply reply = testing::raw_exchange(address_.port, chunked);
  EXPECT_EQ(reply.status, 413) << reply.head;
  expect_security_headers(reply, "a chunked body");
  // 64 KiB itself is read and parsed: blanks around an object the route refuses.
  const std::string body = std::string(65536 - 2, ' ') + "{}";
  reply =
      testing::raw_exchange(address_.port, head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(reply.status, 400) << reply.head;
  EXPECT_EQ(reply.body, json({{"error", "a tool and include, exclude or personal"}}).dump());
}

TEST_F(Guards, WideJsonBodiesLeaveMemoryFlat) {
  // Eight bodies of 16 MiB of nested arrays, wide rather than deep: read and
  // parsed, each would cost many times its size.
  constexpr int kClients = 8;
  constexpr std::size_t kEach = 16u << 20;
  constexpr long kBodiesKib = kClients * (kEach >> 10);
  ASSERT_EQ(get_page().status, 200);
  const long before = peak_kib();
  std::vector<std::thread> clients;
  const std::string head = "POST /api/decide HTTP/1.1\r\n" + page_headers() +
                           "Content-Type: application/json\r\nContent-Length: " + std::to_string(kEach) + "\r\n\r\n[";
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&] { testing::flood(address_.port, head, "[[],[],[]],", kEach); });
  }
  for (std::thread& client : clients) client.join();
  const long growth = peak_kib() - before;
  std::printf("[ figures  ] %d wide bodies of %zu MiB: peak memory grew by %ld KiB\n", kClients, kEach >> 20, growth);
  EXPECT_LT(growth, kBodiesKib / 8);
  EXPECT_EQ(get_page().status, 200);
}

TEST_F(Guards, AFormEncodedStatementOfOneMebibyteIsStoredByteForByte) {
  // What curl --data-binary sends: the form content type on a CSV, with the
  // bytes a form decoder would change ("+", "%", "&", "=").
  std::string statement = "Date,Description,Amount\r\n";
  for (int i = 0; statement.size() < (1u << 20); ++i) {
    statement += "2024-06-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) +
                 ",A+B & C=D %41 caf\xC3\xA9 #" + std::to_string(i) + ",12.50\r\n";
  }
  testing::RawReply reply =
      testing::raw_exchange(address_.port, "POST /api/statement?name=bank.csv HTTP/1.1\r\n" + page_headers() +
                                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                               std::to_string(statement.size()) + "\r\n\r\n" + statement);
  EXPECT_EQ(reply.status, 200) << reply.head << "\n" << reply.body.substr(0, 300);
  EXPECT_EQ(testing::read_file(dir_ / "data" / "statements" / "bank.csv"), statement);
}

}  // namespace
}  // namespace trelm
