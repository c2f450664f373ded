// The guarded server's call after each reply, which the app uses to give
// memory back once a large route is answered, and not after a refusal.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/guarded_server.hpp"
#include "app/routes.hpp"

namespace trelm {
namespace {

struct Call {
  std::string method;
  std::string path;
  int status = 0;
  bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << call.method << " " << call.path << " " << call.status;
}

// What the server's after-reply call saw. A plain function is all the
// guards take, so it reports here; one test at a time uses it.
struct AfterReplies {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
  bool reply_read = false;  // set by the client once it holds the reply
  bool came_before_the_reply = false;
};
AfterReplies after_replies;

void record_after_reply(const std::string& method, const std::string& path, int status) {
  std::unique_lock<std::mutex> lock(after_replies.mutex);
  // A call made before the reply was written would wait here in vain, since
  // the client would never get the reply it waits for.
  if (path == "/wait-for-the-client" &&
      !after_replies.changed.wait_for(lock, std::chrono::seconds(30), [] { return after_replies.reply_read; })) {
    after_replies.came_before_the_reply = true;
  }
  after_replies.calls.push_back({method, path, status});
  after_replies.changed.notify_all();
}

class AfterReply : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(after_replies.mutex);
      after_replies.calls.clear();
      after_replies.reply_read = false;
      after_replies.came_before_the_reply = false;
    }
    ServerGuards guards;
    guards.after_reply = record_after_reply;
    server_ = make_guarded_server(std::move(guards));
    // As the gate does: a refusal before any route runs.
    server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
      if (!request.has_header("X-Refuse")) return httplib::Server::HandlerResponse::Unhandled;
      response.status = 403;
      response.set_content("refused", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    });
    server_->Get(
        "/.*", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
    server_->Post("/.*", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(request.body, "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void TearDown() override {
    server_->stop();
    thread_.join();
  }

  // Waits until the server made `count` calls (or 30 s passed) and returns them.
  std::vector<Call> calls_once(std::size_t count) {
    std::unique_lock<std::mutex> lock(after_replies.mutex);
    after_replies.changed.wait_for(lock, std::chrono::seconds(30),
                                   [count] { return after_replies.calls.size() >= count; });
    return after_replies.calls;
  }

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(AfterReply, EachRequestIsFollowedByOneCallWithItsMethodAndPath) {
  httplib::Client client("127.0.0.1", port_);
  client.set_keep_alive(true);  // the three on one connection, served by one worker
  ASSERT_TRUE(client.Get("/api/state"));
  ASSERT_TRUE(client.Post("/api/scan", "{}", "application/json"));
  ASSERT_TRUE(client.Post("/api/statement?name=a.csv", "Date,Description,Amount\n", "text/csv"));
  ASSERT_EQ(calls_once(3).size(), 3u);  // so that the next one's call comes after these
  httplib::Client other("127.0.0.1", port_);
  ASSERT_TRUE(other.Post("/api/report", "{}", "application/json"));

  const std::vector<Call> expected = {{"GET", "/api/state", 200},
                                      {"POST", "/api/scan", 200},
                                      {"POST", "/api/statement", 200},
                                      {"POST", "/api/report", 200}};
  EXPECT_EQ(calls_once(expected.size()), expected);
}

TEST_F(AfterReply, TheCallComesOnceTheReplyIsWritten) {
  httplib::Client client("127.0.0.1", port_);
  httplib::Result reply = client.Get("/wait-for-the-client");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "ok");
  {
    std::lock_guard<std::mutex> lock(after_replies.mutex);
    after_replies.reply_read = true;
  }
  after_replies.changed.notify_all();
  ASSERT_EQ(calls_once(1).size(), 1u);
  std::lock_guard<std::mutex> lock(after_replies.mutex);
  EXPECT_FALSE(after_replies.came_before_the_reply);
}

TEST_F(AfterReply, ARequestRefusedBeforeItsRouteGivesNoMemoryBack) {
  // Each on a connection of its own: a refusal leaves its body unread, so
  // the server may close the connection it came on.
  httplib::Client refused("127.0.0.1", port_);
  ASSERT_TRUE(refused.Post("/api/scan", {{"X-Refuse", "yes"}}, "{}", "application/json"));
  ASSERT_EQ(calls_once(1).size(), 1u);  // so that the next one's call comes after it
  httplib::Client served("127.0.0.1", port_);
  ASSERT_TRUE(served.Post("/api/scan", "{}", "application/json"));
  const std::vector<Call> calls = calls_once(2);
  ASSERT_EQ(calls, (std::vector<Call>{{"POST", "/api/scan", 403}, {"POST", "/api/scan", 200}}));
  EXPECT_FALSE(gives_back_memory_after(calls[0].method, calls[0].path, calls[0].status)) << calls[0];
  EXPECT_TRUE(gives_back_memory_after(calls[1].method, calls[1].path, calls[1].status)) << calls[1];
}

// Only a large route that ran gives memory back, whatever it answered; a
// refusal of the gate ran none.
TEST(GiveBackMemory, AfterALargeRouteThatRanOnly) {
  struct Case {
    Call reply;
    bool gives_back;
  };
  const Case cases[] = {
      {{"POST", "/api/scan", 200}, true},       {{"POST", "/api/statement", 400}, true},
      {{"POST", "/api/report", 500}, true},     {{"POST", "/api/scan", 403}, false},
      {{"POST", "/api/statement", 413}, false}, {{"POST", "/api/report", 403}, false},
      {{"GET", "/api/state", 200}, false},      {{"POST", "/api/add", 200}, false},
      {{"GET", "/api/scan", 404}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gives_back_memory_after(c.reply.method, c.reply.path, c.reply.status), c.gives_back) << c.reply;
  }
}

}  // namespace
}  // namespace trelm
