// Requests that the page never sends, made by hand over a socket: each must
// be refused, and none may break the server, so a normal request still
// works after each one.
#include <gtest/gtest.h>

#include <cctype>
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

// Fixture that starts a fresh program over its own temporary directory for each test, with helpers
// that build the page's own headers and check that the server still answers after a hostile
// request.
class HostileRequests : public ::testing::Test {
 protected:
  // Members are built in declaration order: dir_ first, then program_ started over its path with
  // data under dir_/data, then address_ read from that running program. Reordering the three
  // fields would start the program in a directory that does not exist yet.
  HostileRequests()
      : program_(testing::start_program(dir_.path(), dir_ / "data")), address_(testing::read_address(*program_)) {}

  // Without the program's address no request can be made.
  void SetUp() override { ASSERT_NE(address_.port, 0); }

  std::string port() const { return std::to_string(address_.port); }
  std::string host() const { return "127.0.0.1:" + port(); }
  const std::string& token() const { return address_.token; }
  // Stored statements would land here; the tests check that a refused upload never creates it.
  fs::path statements() const { return dir_ / "data" / "statements"; }

  // The header lines of the page's own requests, without the blank line that
  // ends them, so a request can add its body's headers.
  std::string page_headers() const {
    // Connection: close asks the server to end the connection after one reply. Because the blank
    // line is left off, a POST can append Content-Type and Content-Length before ending the head.
    return "Host: " + host() + "\r\nX-Trelm-Token: " + token() + "\r\nConnection: close\r\n";
  }

  // The page's own request, answered as ever.
  void expect_server_works(const std::string& after) {
    // Sends the page's own GET on a fresh connection after each hostile case. A case that wedges
    // or kills the server then fails right there, and `after` names it.
    testing::RawReply reply =
        testing::raw_exchange(address_.port, "GET /api/state HTTP/1.1\r\n" + page_headers() + "\r\n");
    EXPECT_EQ(reply.status, 200) << "after " << after;
    // Parsing with exceptions off turns a non-JSON body into a discarded value, so the check fails
    // instead of throwing out of the test.
    EXPECT_TRUE(json::parse(reply.body, nullptr, false).is_object()) << "after " << after;
  }

  TempDir dir_;
  std::unique_ptr<StartedProgram> program_;
  testing::PageAddress address_;
};

// Every case sends a valid token, so the only thing wrong is the Host header. The 403 must come
// before routing, for the page and the API alike.
TEST_F(HostileRequests, HostHeadersThatDoNotNameThisServerAreRefused) {
  // In the other-port case, port 65535 is swapped for 1 so the number stays a valid port.
  struct Case {
    std::string name;
    // Left empty, the request carries no Host line at all.
    std::string host_lines;  // the request's Host header lines
  } cases[] = {
      {"another name (DNS rebinding)", "Host: attacker.example:" + port() + "\r\n"},
      {"a rebound name on no port", "Host: attacker.example\r\n"},
      {"loopback without the port", "Host: 127.0.0.1\r\n"},
      {"localhost without the port", "Host: localhost\r\n"},
      {"upper case", "Host: LOCALHOST:" + port() + "\r\n"},
      {"a trailing dot", "Host: localhost.:" + port() + "\r\n"},
      {"a trailing dot on the address", "Host: 127.0.0.1.:" + port() + "\r\n"},
      {"another port", "Host: 127.0.0.1:" + std::to_string(address_.port == 65535 ? 1 : address_.port + 1) + "\r\n"},
      {"a port with a leading zero", "Host: 127.0.0.1:0" + port() + "\r\n"},
      {"an empty host", "Host: \r\n"},
      {"no Host header", ""},
      {"the address in IPv6 form", "Host: [::ffff:127.0.0.1]:" + port() + "\r\n"},
      {"a user part", "Host: user@127.0.0.1:" + port() + "\r\n"},
      {"the foreign host first of two", "Host: attacker.example\r\nHost: " + host() + "\r\n"},
      {"the right host first of two", "Host: " + host() + "\r\nHost: attacker.example\r\n"},
      {"the right host twice", "Host: " + host() + "\r\nHost: " + host() + "\r\n"},
  };
  // There are 16 cases on 2 targets, so 32 refused requests, each followed by a working request.
  for (const Case& c : cases) {
    for (const char* target : {"/", "/api/state"}) {
      testing::RawReply reply =
          testing::raw_exchange(address_.port, std::string("GET ") + target + " HTTP/1.1\r\n" + c.host_lines +
                                                   "X-Trelm-Token: " + token() + "\r\nConnection: close\r\n\r\n");
      EXPECT_EQ(reply.status, 403) << c.name << " " << target << ": " << reply.head;
      EXPECT_EQ(reply.body, "not this server") << c.name << " " << target;
      expect_server_works(c.name);
    }
  }
  // The two names of this server on its port pass.
  for (const std::string& good : {host(), "localhost:" + port()}) {
    // These requests carry no token, yet / must still answer 200. A bare page load needs only the
    // right Host.
    testing::RawReply reply =
        testing::raw_exchange(address_.port, "GET / HTTP/1.1\r\nHost: " + good + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.status, 200) << good;
  }
}

// The Host is right in every case, so this refusal comes from the token check. Only the exact
// value in the X-Trelm-Token header counts; a query, cookie, bearer, other case or extra byte does
// not.
TEST_F(HostileRequests, TheTokenOnlyCountsInItsHeader) {
  struct Case {
    std::string name;
    std::string target;
    std::string token_line;
  } cases[] = {
      {"in the query", "/api/state?token=" + token(), ""},
      {"as the page address's fragment name", "/api/state?t=" + token(), ""},
      {"in the query, header empty", "/api/state?X-Trelm-Token=" + token(), "X-Trelm-Token: \r\n"},
      {"in a cookie", "/api/state", "Cookie: X-Trelm-Token=" + token() + "\r\n"},
      {"in upper case", "/api/state",
       "X-Trelm-Token: " +
           [&] {
             std::string upper = token();
             // std::toupper is undefined for negative char values, so each byte goes through
             // unsigned char first.
             for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             return upper;
           }() +
           "\r\n"},
      {"with a byte more", "/api/state", "X-Trelm-Token: " + token() + "0\r\n"},
      {"as a bearer", "/api/state", "Authorization: Bearer " + token() + "\r\n"},
  };
  for (const Case& c : cases) {
    testing::RawReply reply =
        testing::raw_exchange(address_.port, "GET " + c.target + " HTTP/1.1\r\nHost: " + host() + "\r\n" +
                                                 c.token_line + "Connection: close\r\n\r\n");
    EXPECT_EQ(reply.status, 403) << c.name << ": " << reply.head;
    // This body is the JSON refusal for a missing or wrong token. It differs from the plain "not
    // this server" of a wrong Host.
    EXPECT_EQ(reply.body, R"({"error":"open Trelm's page from the address Trelm printed"})") << c.name;
    expect_server_works(c.name);
  }
}

// The exact refusal is not checked here. A status of 0 or any 4xx is accepted, and then the server
// must still answer.
TEST_F(HostileRequests, OversizedRequestLinesAndHeadersAreRefused) {
  const std::string token_line = "X-Trelm-Token: " + token() + "\r\n";
  struct Case {
    std::string name;
    // Some requests are never finished: the 1 MiB request line has no end, and the over-limit body
    // sends only "{". The server has to reply or close without waiting for the rest.
    std::string request;
  } cases[] = {
      {"a request line of 10,000 bytes",
       "GET /api/state?" + std::string(10000, 'a') + " HTTP/1.1\r\nHost: " + host() + "\r\n" + token_line + "\r\n"},
      {"a request line of 1 MiB without an end", "GET /" + std::string(1 << 20, 'a')},
      {"a header line of 10,000 bytes", "GET /api/state HTTP/1.1\r\nHost: " + host() + "\r\n" + token_line +
                                            "X-Filler: " + std::string(10000, 'b') + "\r\n\r\n"},
      {"a Host header of 10,000 bytes", "GET / HTTP/1.1\r\nHost: " + std::string(10000, 'h') + "\r\n\r\n"},
      {"a body over the limit", "POST /api/decide HTTP/1.1\r\nHost: " + host() + "\r\n" + token_line +
                                    "Content-Type: application/json\r\nContent-Length: 40000000\r\n\r\n{"},
      {"a negative body length", "POST /api/decide HTTP/1.1\r\nHost: " + host() + "\r\n" + token_line +
                                     "Content-Type: application/json\r\nContent-Length: -5\r\n\r\n"},
      {"a broken chunked body",
       "POST /api/decide HTTP/1.1\r\nHost: " + host() + "\r\n" + token_line +
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n"},
      {"a request line that is not HTTP", "HELLO\r\n\r\n"},
  };
  for (const Case& c : cases) {
    testing::RawReply reply = testing::raw_exchange(address_.port, c.request);
    EXPECT_TRUE(reply.status == 0 || (reply.status >= 400 && reply.status < 500)) << c.name << ": " << reply.head;
    expect_server_works(c.name);
  }
}

// The routes take JSON or a CSV body. Forms, multipart and plain text must get a 400 with the
// route's own error, and must leave the state with no tools and no statements.
TEST_F(HostileRequests, BodiesOfTheWrongTypeChangeNothing) {
  const std::string head = page_headers();
  auto post = [&](const std::string& target, const std::string& type, const std::string& body) {
    return testing::raw_exchange(address_.port, "POST " + target + " HTTP/1.1\r\n" + head + "Content-Type: " + type +
                                                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                                    body);
  };
  const std::string form_boundary = "----trelm";
  // Hand-built multipart: each part opens with "--" plus the boundary, and the body closes with
  // "--" plus the boundary plus "--".
  const std::string multipart = "--" + form_boundary +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bank.csv\"\r\n"
                                "Content-Type: text/csv\r\n\r\nDate,Description,Amount\r\n2024-06-01,SLACK,8\r\n--" +
                                form_boundary + "--\r\n";
  struct Case {
    std::string name;
    std::string target;
    std::string type;
    std::string body;
    std::string error;
  } cases[] = {
      {"a form as a decision", "/api/decide", "application/x-www-form-urlencoded", "vendor=Slack&decision=include",
       "a tool and include, exclude or personal"},
      {"a multipart form as a decision", "/api/decide", "multipart/form-data; boundary=" + form_boundary, multipart,
       "a tool and include, exclude or personal"},
      {"a form as a tool", "/api/add", "application/x-www-form-urlencoded", "name=Slack",
       "a tool's name, up to 80 characters"},
      {"plain text as a tool", "/api/add", "text/plain", "Slack", "a tool's name, up to 80 characters"},
      {"a multipart form as a statement", "/api/statement?name=bank.csv",
       "multipart/form-data; boundary=" + form_boundary, multipart, ""},
      {"a form as a statement", "/api/statement?name=bank.csv", "application/x-www-form-urlencoded",
       "Date=2024-06-01&Amount=8", "bank.csv: no rows Trelm can read (a CSV with a date, a description and an amount)"},
  };
  for (const Case& c : cases) {
    testing::RawReply reply = post(c.target, c.type, c.body);
    EXPECT_EQ(reply.status, 400) << c.name << ": " << reply.head << "\n" << reply.body;
    const json expected = {{"error", c.error}};
    // The multipart statement case has an empty error. Only its 400 is checked, not the body text.
    if (!c.error.empty()) {
      EXPECT_EQ(reply.body, expected.dump()) << c.name;
    }
    expect_server_works(c.name);
  }
  // The state is read once, after all cases, so a change left by any one of them shows up here.
  testing::RawReply state = testing::raw_exchange(address_.port, "GET /api/state HTTP/1.1\r\n" + head + "\r\n");
  json view = json::parse(state.body);
  EXPECT_EQ(view["tools"], json::array()) << "no refused request changed the state";
  EXPECT_EQ(view["statements"], json::array());
}

TEST_F(HostileRequests, AStatementNameOfTenThousandBytesStoresNothing) {
  const std::string head = page_headers();
  const std::string body = "Date,Description,Amount\r\n2024-06-01,SLACK,8\r\n";
  // Both a name of plain letters and a name of slashes make the request line too long. Either way
  // the reply is 414 before anything is written.
  for (char letter : {'a', '/'}) {
    const std::string name(10000, letter);
    testing::RawReply reply = testing::raw_exchange(
        address_.port, "POST /api/statement?name=" + name + " HTTP/1.1\r\n" + head +
                           "Content-Type: text/csv\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                           body);
    EXPECT_EQ(reply.status, 414) << letter << ": " << reply.head;
    EXPECT_FALSE(fs::exists(statements())) << letter;
    expect_server_works(std::string("a name of 10,000 bytes of ") + letter);
  }
  // Sent in the body, where the request line's limit does not reach, the
  // name still comes out as one safe name of 120 bytes.
  const std::string form = "name=" + std::string(10000, 'a');
  // Here the name sits in a form body, past the request-line limit. The test only asks for a
  // non-200 reply and no stored file.
  testing::RawReply reply =
      testing::raw_exchange(address_.port, "POST /api/statement HTTP/1.1\r\n" + head +
                                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                               std::to_string(form.size()) + "\r\n\r\n" + form);
  EXPECT_NE(reply.status, 200) << reply.head;
  EXPECT_TRUE(!fs::exists(statements()) || fs::is_empty(statements()));
  expect_server_works("a name of 10,000 bytes in a form");
}

// Holds more connections than there are workers, then checks that a queued request is still served
// once the read time-out frees them.
TEST_F(HostileRequests, SlowPartialRequestsTimeOutAndTheWorkersComeBack) {
  // More silent connections than the library's worker pool has threads.
  const unsigned workers = std::max(8u, std::thread::hardware_concurrency() - 1);
  std::vector<std::unique_ptr<testing::SilentConnection>> slow;
  for (unsigned i = 0; i < workers + 8; ++i) {
    // Even connections send a request line and a Host but never the blank line. Odd ones stop in
    // the middle of the request line.
    const std::string first_bytes = i % 2 == 0 ? "GET /api/state HTTP/1.1\r\nHost: " + host() + "\r\n" : "POST /api/de";
    slow.push_back(std::make_unique<testing::SilentConnection>(address_.port, first_bytes));
    ASSERT_TRUE(slow.back()->connected()) << i;
  }
  // A request made while the pool is held waits for a free worker.
  testing::RawReply queued;
  // Runs on its own thread because, with every worker held, this request waits until a silent
  // connection times out.
  std::thread waiting([&] {
    queued = testing::raw_exchange(
        address_.port, "GET /favicon.svg HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n", 120);
  });
  // The server ends every silent connection through its read time-out.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::size_t closed = 0;
  // Polls until every silent connection has been closed by the server, or 120 s pass. Each pass
  // recounts from zero.
  while (closed < slow.size() && std::chrono::steady_clock::now() < give_up) {
    closed = 0;
    for (const auto& connection : slow) closed += connection->closed_by_server(10) ? 1 : 0;
  }
  waiting.join();
  EXPECT_EQ(closed, slow.size());
  // A 200 here means the queued request got a worker back once the silent connections timed out.
  EXPECT_EQ(queued.status, 200) << queued.head;
  expect_server_works("the slow connections timed out");
}

}  // namespace
}  // namespace trelm
