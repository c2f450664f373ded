/*
 * Drives the decide and add routes of a running app against a small catalog and checks the reply,
 * the saved state.json and the in-memory state. Decide stores the vendor exactly as sent, and the
 * later decision wins. Add trims blanks and tabs, takes the first catalog spelling that matches
 * with ASCII case folded, bounds the name at 80 bytes, and includes it. Bodies it refuses answer
 * 400 and leave everything as it was. Members that are not strings answer 500. Each test builds
 * its own TempDir and options through the Decisions fixture before it starts a RunningApp.
 */
#include <gtest/gtest.h>

#include "tests/app/app_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::reply_json;
using testing::RunningApp;
using testing::saved_state;
using testing::TempDir;
using testing::write_file;

const char* const kCatalog = R"({
  "categories": {"chat": {"path": "keep"}, "crm": {"path": "build"}},
  "vendors": [
    {"vendor": "Slack", "category": "chat"},
    {"vendor": "HubSpot", "category": "crm"},
    {"vendor": "hubspot", "category": "chat"},
    {"vendor": "Caf\u00e9", "category": "chat"}
  ]})";

class Decisions : public ::testing::Test {
 protected:
  // The options are built from dir.path(), which works only because dir is declared before options
  // and so is constructed first. Swapping the two fields would pass an unbuilt TempDir.
  Decisions() : options(testing::options_with_catalog(dir.path(), kCatalog)) {}
  // The tests seed detected.json and state.json here and read the saved state back from here, so
  // this has to be the folder the options point the app at.
  std::filesystem::path data_dir() const { return dir / "data"; }
  TempDir dir;
  AppOptions options;
};

// Decide does no trimming or folding, unlike add. " slack " becomes a key of its own beside
// "Slack", so Slack's decision stays "personal". A vendor that no tool bears, "Nobody", is stored
// anyway, and the extra member is ignored.
TEST_F(Decisions, DecideStoresTheNameAsSentAndTheLaterDecisionWins) {
  write_file(data_dir() / "detected.json", R"({"detected": [{"vendor": "Slack", "category": "chat"}]})");
  RunningApp running(options);
  struct Case {
    json body;
    json decisions;
  };
  // Each expected decisions map is cumulative: it is the whole map after this post and all the
  // posts before it, in order.
  const Case cases[] = {
      {{{"vendor", "Slack"}, {"decision", "include"}}, {{"Slack", "include"}}},
      {{{"vendor", "Slack"}, {"decision", "personal"}}, {{"Slack", "personal"}}},
      {{{"vendor", " slack "}, {"decision", "exclude"}}, {{"Slack", "personal"}, {" slack ", "exclude"}}},
      {{{"vendor", "Nobody"}, {"decision", "include"}, {"extra", 1}},
       {{"Slack", "personal"}, {" slack ", "exclude"}, {"Nobody", "include"}}},
  };
  for (const Case& c : cases) {
    httplib::Result reply = running.post("/api/decide", c.body.dump());
    ASSERT_TRUE(reply) << c.body;
    EXPECT_EQ(reply->status, 200) << c.body;
    // The reply to a decide is the same text a GET of the state view gives straight afterwards.
    EXPECT_EQ(reply->body, running.get("/api/state")->body) << "the reply is the state view";
    EXPECT_EQ(saved_state(data_dir())["decisions"], c.decisions) << c.body;
  }
  json tools = reply_json(running.get("/api/state"))["tools"];
  // Only detected.json's Slack appears among the tools. "Nobody" and " slack " add decisions but
  // no rows.
  ASSERT_EQ(tools.size(), 1u) << "a decision for a name no tool bears lists nothing";
  EXPECT_EQ(tools[0]["decision"], "personal");
}

// The state starts with Slack excluded. Each refused body then has to leave both that file's bytes
// and the app's in-memory state untouched.
TEST_F(Decisions, RefusedRequestsChangeNothing) {
  write_file(data_dir() / "state.json", R"({"decisions": {"Slack": "exclude"}})");
  const std::string before = read_file(data_dir() / "state.json");
  RunningApp running(options);
  struct Case {
    std::string route;
    std::string body;
    std::string error;
  };
  const std::string decide_error = "a tool and include, exclude or personal";
  const std::string add_error = "a tool's name, up to 80 characters";
  // Decide accepts only the exact lowercase words include, exclude and personal, with no trailing
  // blank. It needs both members and a JSON object body, so an array, text that is not JSON, or an
  // empty body all answer 400. Add refuses a name that is empty once spaces and tabs are trimmed.
  const Case cases[] = {
      {"/api/decide", R"({"vendor": "Slack", "decision": "Include"})", decide_error},
      {"/api/decide", R"({"vendor": "Slack", "decision": "include "})", decide_error},
      {"/api/decide", R"({"vendor": "Slack", "decision": "skip"})", decide_error},
      {"/api/decide", R"({"vendor": "", "decision": "include"})", decide_error},
      {"/api/decide", R"({"decision": "include"})", decide_error},
      {"/api/decide", R"({"vendor": "Slack"})", decide_error},
      {"/api/decide", "not json", decide_error},
      {"/api/decide", R"([{"vendor": "Slack", "decision": "include"}])", decide_error},
      {"/api/decide", "", decide_error},
      {"/api/add", R"({"name": ""})", add_error},
      {"/api/add", R"({"name": " \t \t"})", add_error},
      {"/api/add", R"({"other": "Slack"})", add_error},
      {"/api/add", "not json", add_error},
      {"/api/add", R"(["Slack"])", add_error},
  };
  for (const Case& c : cases) {
    httplib::Result reply = running.post(c.route, c.body);
    ASSERT_TRUE(reply) << c.route << " " << c.body;
    EXPECT_EQ(reply->status, 400) << c.route << " " << c.body;
    EXPECT_EQ(reply_json(reply), json({{"error", c.error}})) << c.route << " " << c.body;
  }
  EXPECT_EQ(read_file(data_dir() / "state.json"), before);
  // The server threads share data.state, so the test takes the app's mutex before reading it.
  std::lock_guard<std::mutex> lock(running.app().mutex);
  EXPECT_EQ(running.app().data.state, json::parse(before));
}

// These bodies are valid JSON objects, but a member with the wrong type fails the string
// conversion. The reply carries that conversion exception's message, and the status is 500, not
// 400.
TEST_F(Decisions, MembersThatAreNotTextsAnswer500) {
  RunningApp running(options);
  struct Case {
    std::string route;
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"/api/decide", R"({"vendor": 5, "decision": "include"})",
       "[json.exception.type_error.302] type must be string, but is number"},
      {"/api/decide", R"({"vendor": "Slack", "decision": true})",
       "[json.exception.type_error.302] type must be string, but is boolean"},
      {"/api/decide", R"({"vendor": null, "decision": "include"})",
       "[json.exception.type_error.302] type must be string, but is null"},
      {"/api/add", R"({"name": ["Slack"]})", "[json.exception.type_error.302] type must be string, but is array"},
  };
  for (const Case& c : cases) {
    httplib::Result reply = running.post(c.route, c.body);
    ASSERT_TRUE(reply) << c.body;
    EXPECT_EQ(reply->status, 500) << c.body;
    EXPECT_EQ(reply_json(reply), json({{"error", c.error}})) << c.body;
  }
  // No state.json was seeded, so its absence shows that none of the failed requests saved
  // anything.
  EXPECT_FALSE(std::filesystem::exists(data_dir() / "state.json"));
}

// Add trims only spaces and tabs, so a leading newline or a trailing non-breaking space stays in
// the name. It then looks for a catalog vendor that matches with ASCII letters folded, for example
// "\t SLACK \t " → "SLACK" → "Slack". The result goes into "added" and is decided "include".
TEST_F(Decisions, AddWritesTheCatalogsSpellingOrTheNameTrimmedOfBlanksAndTabs) {
  struct Case {
    std::string typed;
    std::string stored;
  };
  const Case cases[] = {
      {" slack\t", "Slack"},          {"\t SLACK \t ", "Slack"},
      {"hubspot", "HubSpot"},  // the first vendor in catalog order, not the exact spelling
      {"  My Tool  ", "My Tool"},     {"Tool\xC2\xA0", "Tool\xC2\xA0"},  // a non-breaking space is part of the name
      {"\nSlack", "\nSlack"},         {"CAF\xC3\xA9", "Caf\xC3\xA9"},
      {"CAF\xC3\x89", "CAF\xC3\x89"},  // only ASCII letters fold
  };
  for (const Case& c : cases) {
    // A fresh folder per case keeps every state to exactly one added name. options is reassigned
    // in place, so each RunningApp sees only its own folder.
    TempDir folder;
    options.data_dir = folder.path();
    RunningApp running(options);
    httplib::Result reply = running.post("/api/add", json({{"name", c.typed}}).dump());
    ASSERT_TRUE(reply) << c.typed;
    EXPECT_EQ(reply->status, 200) << c.typed;
    json state = saved_state(folder.path());
    EXPECT_EQ(state["added"], json::array({c.stored})) << c.typed;
    EXPECT_EQ(state["decisions"], json({{c.stored, "include"}})) << c.typed;
    json tools = reply_json(reply)["tools"];
    ASSERT_EQ(tools.size(), 1u) << c.typed;
    EXPECT_EQ(tools[0]["vendor"], c.stored) << c.typed;
    EXPECT_EQ(tools[0]["added"], true) << c.typed;
  }
}

// The bound counts UTF-8 bytes, not characters, and applies after trimming. 26 euro signs are 26 ×
// 3 = 78 bytes and pass. 27 are 81 bytes and fail. 79 ASCII letters plus a two-byte letter is 81
// bytes, so it fails even though it is 80 characters.
TEST_F(Decisions, AddBoundsTheNameAtEightyBytesOfUtf8) {
  const std::string three_bytes = "\xE2\x82\xAC";  // the euro sign
  auto repeated = [](const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
  };
  struct Case {
    std::string name;
    int status;
  };
  const Case cases[] = {
      {std::string(80, 'a'), 200},
      {std::string(81, 'a'), 400},
      {" \t" + std::string(80, 'b') + "\t ", 200},  // trimmed before it is measured
      {repeated(three_bytes, 26), 200},             // 78 bytes
      {repeated(three_bytes, 27), 400},             // 81 bytes, 27 characters
      {repeated(three_bytes, 30), 400},
      {std::string(79, 'c') + "\xC3\xA9", 400},  // 81 bytes, 80 characters
  };
  // A single app serves every case, so the accepted names build up in one "added" list.
  RunningApp running(options);
  for (const Case& c : cases) {
    httplib::Result reply = running.post("/api/add", json({{"name", c.name}}).dump());
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, c.status) << c.name;
  }
  // Only the three 200 cases appear, in the order they were sent. The trimmed 80-'b' name is
  // stored without its blanks and tabs.
  json added = saved_state(data_dir())["added"];
  EXPECT_EQ(added, json::array({std::string(80, 'a'), std::string(80, 'b'), repeated(three_bytes, 26)}));
}

// "added" starts as a string rather than a list, and add still succeeds, leaving a proper list.
// The unrelated "Other" decision survives every write.
TEST_F(Decisions, AddingAgainKeepsOneEntryAndIncludesItAgain) {
  write_file(data_dir() / "state.json", R"({"added": "not a list", "decisions": {"Other": "personal"}})");
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Homegrown"})")->status, 200);
  ASSERT_EQ(running.post("/api/decide", R"({"vendor": "Homegrown", "decision": "exclude"})")->status, 200);
  EXPECT_EQ(saved_state(data_dir())["decisions"]["Homegrown"], "exclude");
  // "Homegrown " trims to a name already added. It adds no second entry, but it turns the earlier
  // "exclude" back into "include".
  ASSERT_EQ(running.post("/api/add", R"({"name": "Homegrown "})")->status, 200);
  // "SLACK" and "slack" both fold to the catalog's "Slack", so only one entry results.
  ASSERT_EQ(running.post("/api/add", R"({"name": "SLACK"})")->status, 200);
  ASSERT_EQ(running.post("/api/add", R"({"name": "slack"})")->status, 200);
  EXPECT_EQ(saved_state(data_dir()), json::parse(R"({
    "added": ["Homegrown", "Slack"],
    "decisions": {"Homegrown": "include", "Other": "personal", "Slack": "include"}})"));
  // The file's bytes must equal the parsed document dumped with one-space indent. Any other
  // indent, key order or trailing text would fail this.
  EXPECT_EQ(read_file(data_dir() / "state.json"), saved_state(data_dir()).dump(1)) << "indent of one space";
}

// Read as empty once it is kept aside, so the choices made after it are
// saved, and the file it was stays whole beside them.
TEST_F(Decisions, AStateThatIsNotAnObjectIsKeptAsideAndTheChoicesWork) {
  // The state file holds a JSON array, which is valid JSON but not an object. The fixed test_stamp
  // makes the name of the set-aside copy predictable.
  write_file(data_dir() / "state.json", "[1]");
  options.test_stamp = "2024-06-30 12.00.00";
  RunningApp running(options);
  // The same body goes to both routes, and each one reads only its own members: vendor and
  // decision for decide, name for add.
  for (const std::string route : {"/api/decide", "/api/add"}) {
    httplib::Result reply = running.post(route, R"({"vendor": "Slack", "decision": "include", "name": "Slack"})");
    ASSERT_TRUE(reply) << route;
    EXPECT_EQ(reply->status, 200) << route << ": " << reply->body;
  }
  EXPECT_EQ(saved_state(data_dir()), json::parse(R"({"added": ["Slack"], "decisions": {"Slack": "include"}})"));
  // The unreadable file is kept under its old name plus a suffix built from the stamp, and its
  // bytes are untouched.
  EXPECT_EQ(read_file(data_dir() / "state.json.unreadable-2024-06-30 12.00.00"), "[1]");
}

}  // namespace
}  // namespace trelm
