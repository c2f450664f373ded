// The guard replaces a private loop of the HTTP library; these fail when a
// library under it no longer runs that loop or no longer reads through the
// guard's stream: only the guard refuses with the headers it is given.
#include "app/guarded_server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace trelm {
namespace {

// The body limit of every request. A body of exactly this size passes, and one four times as large
// is refused.
constexpr std::size_t kSmallBody = 1000;

class GuardedServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerGuards guards;
    // Small bounds, so a test crosses them with a few headers or bytes.
    guards.head_lines = 8;
    guards.head_bytes = 2048;
    guards.least_workers = 2;
    guards.most_workers = 4;
    guards.body_limit = [](const std::string&, const std::string&) { return kSmallBody; };
    // Marks the replies the guard makes itself, telling them from the library's own.
    guards.refusal_headers = {{"X-Refused-By", "guard"}};
    server_ = make_guarded_server(guards);
    server_->Get(
        "/", [](const httplib::Request&, httplib::Response& response) { response.set_content("page", "text/plain"); });
    server_->Post("/", [](const httplib::Request& request, httplib::Response& response) {
      // Replies with the body's size, so the client sees that the whole body was read.
      response.set_content(std::to_string(request.body.size()), "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    // Called after binding and before listening. On a plain httplib::Server it throws
    // std::logic_error, as the last test checks.
    allow_connection_bursts(*server_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  void TearDown() override {
    // If SetUp stopped at its ASSERT, no thread was started and there is nothing to stop or join.
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }

  httplib::Client client() const {
    httplib::Client made("127.0.0.1", port_);
    made.set_read_timeout(60);
    made.set_write_timeout(60);
    return made;
  }

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(GuardedServerTest, RefusesWhatPassesABoundWithItsOwnReply) {
  struct Case {
    std::string what;
    httplib::Headers headers;
    std::size_t chunked_body;  // 0: a GET without a body
    int status;
    std::string body;
  };
  httplib::Headers many_lines;
  // Twelve lines are over the bound of eight.
  for (int i = 0; i < 12; ++i) many_lines.emplace("X-Line-" + std::to_string(i), "1");
  const Case cases[] = {
      {"too many header lines", many_lines, 0, 431, "the request's header is too large"},
      {"too many header bytes", {{"X-Wide", std::string(4096, 'w')}}, 0, 431, "the request's header is too large"},
      {"an unannounced body over its limit", {}, 4 * kSmallBody, 413, "the request's body is too large"},
  };
  for (const Case& c : cases) {
    httplib::Client guarded = client();
    const std::string body(c.chunked_body, 'b');
    auto chunks = [&body](std::size_t offset, httplib::DataSink& sink) {
      if (offset < body.size()) {
        // Sends at most 100 bytes per call, then ends the body once the offset reaches its size.
        sink.write(body.data() + offset, std::min<std::size_t>(100, body.size() - offset));
      } else {
        sink.done();
      }
      return true;
    };
    httplib::Result reply =
        c.chunked_body == 0 ? guarded.Get("/", c.headers) : guarded.Post("/", c.headers, chunks, "text/plain");
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->status, c.status) << c.what;
    EXPECT_EQ(reply->get_header_value("X-Refused-By"), "guard") << c.what;
    EXPECT_EQ(reply->body, c.body) << c.what;
  }
}

TEST_F(GuardedServerTest, KeepsAConnectionForTheNextRequest) {
  httplib::Client guarded = client();
  guarded.set_keep_alive(true);
  const std::string body(kSmallBody, 'b');
  // Three rounds on one kept-alive connection show that a body at the limit is accepted and the
  // connection stays usable.
  for (int round = 0; round < 3; ++round) {
    httplib::Result page = guarded.Get("/");
    ASSERT_TRUE(page) << round;
    EXPECT_EQ(page->body, "page") << round;
    httplib::Result posted = guarded.Post("/", body, "text/plain");
    ASSERT_TRUE(posted) << round;
    EXPECT_EQ(posted->body, std::to_string(kSmallBody)) << round;
  }
}

TEST(GuardedServer, AllowsBurstsOnlyOnAGuardedServer) {
  httplib::Server plain;
  EXPECT_THROW(allow_connection_bursts(plain), std::logic_error);
}

}  // namespace
}  // namespace trelm
