/*
 * Checks the /api/telemetry route, which records whether the person agrees to usage data, against
 * a RunningApp serving in the test process. The route accepts only a body whose "consent" is a
 * JSON boolean, and only when the options give a telemetry endpoint. A yes stores a 32-hex-digit
 * install id in state.json and queues a start event; a no stores the answer alone and empties the
 * outbox. Each test reads the saved state and the outbox after its posts, so the order of the
 * calls within a test matters.
 */
#include <gtest/gtest.h>

#include "app/usage_events.hpp"
#include "app/version.hpp"
#include "tests/app/app_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::outbox_events;
using testing::read_file;
using testing::reply_json;
using testing::RunningApp;
using testing::saved_state;
using testing::TempDir;

// Given to the app as options.telemetry; naming an endpoint is what switches usage data on for a
// run.
const std::string kEndpoint = "https://t.example/v1/events";

// A string of exactly 32 characters, each a lowercase hex digit; uppercase letters or any other
// length fail.
bool is_install_id(const json& value) {
  if (!value.is_string()) return false;
  const std::string id = value.get<std::string>();
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A start event as it sits in the outbox: app version, empty data, install id, the test system's
// "os" and format 1 under "v". It is compared as a JSON value, so member order here does not
// matter.
json start_event(const std::string& install) {
  return {{"app", kVersion},    {"data", json::object()},  {"event", "start"},
          {"install", install}, {"os", testing::kEventOs}, {"v", 1}};
}

AppOptions with_usage_data(const std::filesystem::path& data_dir) {
  AppOptions options = testing::options_in(data_dir);
  options.telemetry = kEndpoint;
  return options;
}

// Without an endpoint, every post gets the same 400 reply, a malformed body included, so the
// switch is checked before the body is read. Nothing is saved, and the state view's telemetry
// reads as null.
TEST(Consent, SwitchedOffForTheRunRefusesEveryAnswer) {
  TempDir dir;
  RunningApp running(testing::options_in(dir.path()));
  for (const std::string body : {R"({"consent": true})", R"({"consent": false})", "not json"}) {
    httplib::Result reply = running.post("/api/telemetry", body);
    ASSERT_TRUE(reply) << body;
    EXPECT_EQ(reply->status, 400) << body;
    EXPECT_EQ(reply->body, R"({"error":"usage data is switched off in this build"})") << body;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));
  EXPECT_EQ(reply_json(running.get("/api/state"))["telemetry"], json());
}

// Only an object whose "consent" is true or false passes. A string, a number, null, another key, a
// bare boolean, an array, non-JSON and an empty body all get the same 400 message, and none of
// them creates state.json or queues an event.
TEST(Consent, AnythingButABooleanConsentIsRefused) {
  TempDir dir;
  RunningApp running(with_usage_data(dir.path()));
  const std::string bodies[] = {
      R"({"consent": "true"})",
      R"({"consent": 1})",
      R"({"consent": null})",
      R"({"agree": true})",
      "true",
      "[true]",
      "not json",
      "",
  };
  for (const std::string& body : bodies) {
    httplib::Result reply = running.post("/api/telemetry", body);
    ASSERT_TRUE(reply) << body;
    EXPECT_EQ(reply->status, 400) << body;
    EXPECT_EQ(reply->body, R"({"error":"consent: true or false"})") << body;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json"));
  EXPECT_EQ(outbox_events(running), json::array());
}

// Two runs share one data folder. The first yes draws the id, saves {"consent": true, "install":
// id} and queues a start event; each later yes keeps the id and queues another start.
TEST(Consent, TheInstallIdLivesFromAYesToTheNextNo) {
  TempDir dir;
  std::string first_id;
  {
    RunningApp running(with_usage_data(dir.path()));
    json view = reply_json(running.post("/api/telemetry", R"({"consent": true})"));
    EXPECT_EQ(view["telemetry"], true);
    EXPECT_EQ(view, reply_json(running.get("/api/state"))) << "the reply is the state view";
    json telemetry = saved_state(dir.path())["telemetry"];
    ASSERT_TRUE(is_install_id(telemetry["install"])) << telemetry;
    first_id = telemetry["install"];
    EXPECT_EQ(telemetry, json({{"consent", true}, {"install", first_id}}));
    EXPECT_EQ(outbox_events(running), json::array({start_event(first_id)}));

    // A second yes keeps the id and says start again.
    ASSERT_EQ(running.post("/api/telemetry", R"({"consent": true})")->status, 200);
    EXPECT_EQ(saved_state(dir.path())["telemetry"], telemetry);
    ASSERT_EQ(running.post("/api/telemetry", R"({"consent": true})")->status, 200);
    EXPECT_EQ(outbox_events(running), json::array({start_event(first_id), start_event(first_id)}));
  }
  {
    // The next run knows the answer and says start by itself.
    RunningApp running(with_usage_data(dir.path()));
    EXPECT_EQ(outbox_events(running), json::array({start_event(first_id)}));

    ASSERT_EQ(running.post("/api/telemetry", R"({"consent": true})")->status, 200);
    // A no removes the id from the stored answer and clears the outbox. The /api/forget that
    // follows queues nothing, and the next yes draws an id different from the first.
    json view = reply_json(running.post("/api/telemetry", R"({"consent": false})"));
    EXPECT_EQ(view["telemetry"], false);
    EXPECT_EQ(saved_state(dir.path())["telemetry"], json({{"consent", false}}));
    EXPECT_EQ(outbox_events(running), json::array()) << "a no drops what was queued";
    ASSERT_EQ(running.post("/api/forget", "")->status, 200);
    EXPECT_EQ(outbox_events(running), json::array()) << "nothing is queued after a no";

    ASSERT_EQ(running.post("/api/telemetry", R"({"consent": true})")->status, 200);
    json telemetry = saved_state(dir.path())["telemetry"];
    ASSERT_TRUE(is_install_id(telemetry["install"])) << telemetry;
    EXPECT_NE(telemetry["install"], first_id) << "a yes after a no is a new install";
    EXPECT_EQ(outbox_events(running), json::array({start_event(telemetry["install"])}));
  }
}

// A no as the first answer writes a state.json holding only that answer, in the one-space indent
// form. Adding a tool and forgetting afterwards queue nothing.
TEST(Consent, ANoBeforeAnyYesStoresOnlyTheAnswer) {
  TempDir dir;
  RunningApp running(with_usage_data(dir.path()));
  json view = reply_json(running.post("/api/telemetry", R"({"consent": false})"));
  EXPECT_EQ(view["telemetry"], false);
  EXPECT_EQ(read_file(dir / "state.json"), "{\n \"telemetry\": {\n  \"consent\": false\n }\n}");
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  ASSERT_EQ(running.post("/api/forget", "")->status, 200);
  EXPECT_EQ(outbox_events(running), json::array());
}

}  // namespace
}  // namespace trelm
