/*
 * Checks the usage-event helpers and the telemetry outbox. error_where and scrub_message are
 * called directly on sample paths and messages. The other tests start an app from a state file and
 * options, then read its outbox either under the app's mutex or through /api/telemetry/outbox.
 * Each read of that route empties the events it returns.
 */
#include "app/usage_events.hpp"

#include <gtest/gtest.h>

#include "app/state_change.hpp"
#include "app/version.hpp"
#include "tests/app/app_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::outbox_events;
using testing::RunningApp;
using testing::TempDir;
using testing::write_file;

TEST(UsageEvents, ErrorWhereKeepsTheRoutesLetters) {
  struct Case {
    std::string path;
    std::string where;
  };
  // Expected results: a leading /api/ is dropped, only lowercase letters and underscores are kept
  // (Scan_Now gives can_ow), at most 40 remain, and a path left with none becomes page.
  const Case cases[] = {
      {"/api/statement/remove", "statementremove"},
      {"/api/telemetry", "telemetry"},
      {"/api/telemetry/outbox", "telemetryoutbox"},
      {"/", "page"},
      {"/api/", "page"},
      {"/api/123-456", "page"},
      {"/app.js", "appjs"},
      {"/api/" + std::string(50, 'a'), std::string(40, 'a')},
      {"/api/Scan_Now", "can_ow"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_where(c.path), c.where) << c.path;
}

TEST(UsageEvents, ScrubRemovesPathsAndUnusualBytes) {
  struct Case {
    std::string message;
    std::string scrubbed;
  };
  // A path is replaced by (removed) up to the next space, so the Windows path with one space gives
  // two. Square brackets, quotes, angle brackets and bytes outside ASCII are dropped. Tabs and
  // newlines become spaces, carriage returns and NUL vanish, and 300 bytes are cut to 200.
  const Case cases[] = {
      {"C:\\Users\\ann\\Trelm Audit\\statements\\x.csv: cannot open", "(removed) (removed) cannot open"},
      {"C:\\data\\x.csv: cannot open", "(removed) cannot open"},
      {"[json.exception.type_error.302] type must be string, but is number",
       "json.exception.type_error.302 type must be string, but is number"},
      {"mail ann@example.com now", "mail (removed) now"},
      {"a\tb\nc  d\re", "a b c  de"},
      {"/tmp/x: cannot write", "(removed) cannot write"},
      {std::string(300, 'x'), std::string(200, 'x')},
      {"caf\xC3\xA9 <b> \"q\" </b>", "caf b q (removed)"},
      {std::string("nul\0byte", 8), "nulbyte"},
  };
  for (const Case& c : cases) EXPECT_EQ(scrub_message(c.message), c.scrubbed) << c.message;
}

// Consent together with a 32-character install id; the case with consent but no install id queues
// nothing.
json consenting_state() { return {{"telemetry", {{"consent", true}, {"install", std::string(32, 'a')}}}}; }

TEST(UsageEvents, QueuedOnlyWithAnEndpointAndConsent) {
  struct Case {
    std::string telemetry;
    json state;
    std::size_t queued;
  };
  // One start event is queued only with an endpoint other than off and a telemetry object holding
  // both consent true and an install id.
  const Case cases[] = {
      {"https://t.example/v1/events", consenting_state(), 1},
      {"off", consenting_state(), 0},
      {"https://t.example/v1/events", json::object(), 0},
      {"https://t.example/v1/events", {{"telemetry", {{"consent", false}}}}, 0},
      {"https://t.example/v1/events", {{"telemetry", {{"consent", true}}}}, 0},
      {"https://t.example/v1/events", {{"telemetry", true}}, 0},
      {"https://t.example/v1/events", json::array(), 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "state.json", c.state.dump());
    AppOptions options = testing::options_in(dir.path());
    options.telemetry = c.telemetry;
    RunningApp running(options);
    // Locked while the outbox is read, since the server answers on other threads.
    std::lock_guard<std::mutex> lock(running.app().mutex);
    EXPECT_EQ(running.app().outbox.size(), c.queued) << c.telemetry << " " << c.state.dump();
  }
}

TEST(UsageEvents, StartEventAndTheOutboxRoute) {
  TempDir dir;
  write_file(dir / "state.json", consenting_state().dump());
  AppOptions options = testing::options_in(dir.path());
  options.telemetry = "https://t.example/v1/events";
  RunningApp running(options);

  httplib::Result first = running.get("/api/telemetry/outbox");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  json expected_event = {{"app", kVersion},         {"data", json::object()},
                         {"event", "start"},        {"install", std::string(32, 'a')},
                         {"os", testing::kEventOs}, {"v", 1}};
  EXPECT_EQ(json::parse(first->body), json({{"events", {expected_event}}, {"url", "https://t.example/v1/events"}}));

  // The first read took the start event, so the second finds an empty outbox but still gives the
  // url.
  httplib::Result second = running.get("/api/telemetry/outbox");
  ASSERT_TRUE(second);
  EXPECT_EQ(json::parse(second->body), json({{"events", json::array()}, {"url", "https://t.example/v1/events"}}));
}

TEST(UsageEvents, OutboxWithUsageDataOffHasNoUrl) {
  TempDir dir;
  write_file(dir / "state.json", consenting_state().dump());
  // With telemetry left as options_in sets it, the outbox has no url and no events even though the
  // state consents.
  RunningApp running(testing::options_in(dir.path()));
  httplib::Result reply = running.get("/api/telemetry/outbox");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, R"({"events":[],"url":null})");
}

TEST(UsageEvents, AnErrorQueuesItsScrubbedMessageButRepliesInFull) {
  TempDir dir;
  write_file(dir / "state.json", consenting_state().dump());
  AppOptions options = testing::options_in(dir.path());
  options.telemetry = "https://t.example/v1/events";
  RunningApp running(options);
  // Draining the start event first leaves only the error event to check.
  running.get("/api/telemetry/outbox");  // the start event
  {
    // A detection document that is no object, which loading never leaves:
    // every view of it fails.
    StateChange change(running.app());
    change.replace_detection(json::array(), "[]");
    change.save();
  }

  httplib::Result failed = running.get("/api/state");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  // The reply keeps the library's full message, brackets included.
  EXPECT_EQ(json::parse(failed->body)["error"], "[json.exception.type_error.306] cannot use value() with array");

  json events = outbox_events(running);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "error");
  // The queued copy has the brackets scrubbed and is tagged with the where taken from the route's
  // path.
  EXPECT_EQ(events[0]["data"],
            json({{"message", "json.exception.type_error.306 cannot use value() with array"}, {"where", "state"}}));
}

}  // namespace
}  // namespace trelm
