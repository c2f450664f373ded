// The guarded server's call after each reply, which the app uses to give
// memory back once a large route is answered.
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

namespace trelm {
namespace {

// What the server's after-reply call saw. A plain function is all the
// guards take, so it reports here; one test at a time uses it.
struct AfterReplies {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::string>> calls;
  bool reply_read = false;  // set by the client once it holds the reply
  bool came_before_the_reply = false;
};
AfterReplies after_replies;

void record_after_reply(const std::string& method, const std::string& path) {
  std::unique_lock<std::mutex> lock(after_replies.mutex);
  // A call made before the reply was written would wait here in vain, since
  // the client would never get the reply it waits for.
  if (path == "/wait-for-the-client" &&
      !after_replies.changed.wait_for(lock, std::chrono::seconds(30), [] { return after_replies.reply_read; })) {
    after_replies.came_before_the_reply = true;
  }
  after_replies.calls.emplace_back(method, path);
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
  std::vector<std::pair<std::string, std::string>> calls_once(std::size_t count) {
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

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"GET", "/api/state"}, {"POST", "/api/scan"}, {"POST", "/api/statement"}, {"POST", "/api/report"}};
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

}  // namespace
}  // namespace trelm
