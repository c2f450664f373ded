/*
 * Tests /api/forget. It deletes the files the program writes in its data folder and keeps every
 * other entry. It empties the in-memory state and detected data and replies with the view of an
 * empty folder. In a run with usage data on, it sends one last "forget" event with the old install
 * id, after which consent is asked again. The Forget fixture gives each test a temporary folder
 * and options built with a one-vendor catalog.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/usage_events.hpp"
#include "app/version.hpp"
#include "common/system_name.hpp"
#include "tests/app/app_fixture.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::entries_under;
using testing::outbox_events;
using testing::read_file;
using testing::RunningApp;
using testing::saved_state;
using testing::TempDir;
using testing::write_file;

// One vendor, so the empty view's catalog is exactly ["Slack"].
const char* const kCatalog = R"({"categories": {}, "vendors": [{"vendor": "Slack", "category": "chat"}]})";
// The view of an empty folder, in a run without usage data unless told otherwise.
std::string empty_view(bool telemetry_off = true) {
  // The reply is compared byte for byte, so the keys are written in sorted order with no spaces.
  // telemetry_off is the only part that varies.
  return R"({"catalog":["Slack"],"no_history":false,"notices":[],"os":")" + std::string(operating_system()) +
         R"(","report":null,"scanned":false,"statements":[],"telemetry":null,)" + R"("telemetry_off":)" +
         (telemetry_off ? "true" : "false") + R"(,"tools":[],"unread_history":[]})";
}

class Forget : public ::testing::Test {
 protected:
  // dir is declared before options, so it is constructed before this initializer calls dir.path().
  // Swapping the two members would read a TempDir not yet made.
  Forget() : options(testing::options_with_catalog(dir.path(), kCatalog)) {}
  fs::path data_dir() const { return dir / "data"; }
  TempDir dir;
  AppOptions options;
};

TEST_F(Forget, RemovesWhatTheProgramSavedAndNothingElse) {
  // Names the program writes: the two state files and their .tmp copies, statement uploads and
  // their .incoming- partials at either level, a report folder, and .unreadable-<stamp> copies
  // with an optional -N suffix.
  const char* const saved[] = {
      "state.json",
      "detected.json",
      "state.json.tmp",
      "detected.json.tmp",
      "statements/bank.csv",
      "statements/.incoming-x.csv",
      ".incoming-y.csv",
      "reports/2024-05-01 10.00.00/report.md",
      "reports/2024-05-01 10.00.00/audit.json",
      "state.json.unreadable-2024-04-01 10.00.00",
      "detected.json.unreadable-2024-04-01 10.00.00-2",
  };
  // Near misses that must survive: other suffixes, a file named like the statements folder, an
  // unreadable copy without a stamp, and an "other" folder holding the program's own names one
  // level down.
  const std::set<std::string> foreign = {
      "notes.txt", "state.json.bak",        "state.json.tmp.old", "statements.csv",   "reports.tmp",
      "other",     "state.json.unreadable", "other/state.json",   "other/statements", "other/statements/bank.csv",
  };
  write_file(data_dir() / "state.json", R"({"scanned": true, "added": ["Slack"], "decisions": {"Slack": "include"},
    "report": {"stamp": "2024-05-01 10.00.00"}, "telemetry": {"consent": false}})");
  write_file(data_dir() / "detected.json", R"({"detected": [{"vendor": "Slack"}]})");
  for (const char* file : saved) {
    // state.json and detected.json already hold JSON, so only the missing names get the CSV text.
    if (!fs::exists(data_dir() / file)) write_file(data_dir() / file, "Date,Amount\n2024-05-01,1\n");
  }
  for (const std::string& entry : foreign) {
    // These two are folders, made by writing the files beneath them.
    if (entry == "other" || entry == "other/statements") continue;
    write_file(data_dir() / entry, "the person's own");
  }
  RunningApp running(options);
  // The view differs before forgetting, so the empty view afterwards is forget's doing.
  ASSERT_NE(running.get("/api/state")->body, empty_view());

  // A second round on an already forgotten folder must give the same 200, view and leftovers.
  for (int round = 1; round <= 2; ++round) {
    httplib::Result reply = running.post("/api/forget", "ignored body");
    ASSERT_TRUE(reply) << round;
    EXPECT_EQ(reply->status, 200) << round;
    EXPECT_EQ(reply->body, empty_view()) << round;
    std::set<std::string> left = foreign;
    left.insert("trelm.lock");  // the running program's own, not saved data
    EXPECT_EQ(entries_under(data_dir()), left) << round;
    EXPECT_EQ(read_file(data_dir() / "other" / "state.json"), "the person's own") << round;
  }
  // The app's data is read under its mutex, as the server's threads use it too.
  std::lock_guard<std::mutex> lock(running.app().mutex);
  EXPECT_EQ(running.app().data.state, json::object());
  EXPECT_EQ(running.app().data.detected, json::object());
}

TEST_F(Forget, ALinkInTheStatementsPlaceGoesWithoutWhatItPointsTo) {
  write_file(dir / "elsewhere" / "keep.csv", "Date,Amount\n2024-05-01,1\n");
  fs::create_directories(data_dir());
  std::error_code error;
  fs::create_directory_symlink(dir / "elsewhere", data_dir() / "statements", error);
  if (error) GTEST_SKIP() << "this system makes no folder links: " << error.message();
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/forget", "")->status, 200);
  // symlink_status looks at the link itself. exists() on the plain path would follow it to the
  // folder that must stay.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data_dir() / "statements")));
  EXPECT_EQ(read_file(dir / "elsewhere" / "keep.csv"), "Date,Amount\n2024-05-01,1\n");
}

TEST_F(Forget, TheLastEventCarriesTheOldIdAndThePersonIsAskedAgain) {
  // Any telemetry URL turns on usage events, which this test reads back from the outbox.
  options.telemetry = "https://t.example/v1/events";
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/telemetry", R"({"consent": true})")->status, 200);
  const std::string install = saved_state(data_dir())["telemetry"]["install"];
  ASSERT_EQ(running.post("/api/add", R"({"name": "slack"})")->status, 200);
  ASSERT_EQ(running.post("/api/statement?name=bank.csv", "Date,Amount\n2024-05-01,1\n", "text/csv")->status, 200);

  httplib::Result reply = running.post("/api/forget", "");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, empty_view(false));
  json events = outbox_events(running);
  // The adding and the upload add no events: the outbox holds only the start and the forget.
  ASSERT_EQ(events.size(), 2u) << events;
  EXPECT_EQ(events[0]["event"], "start");
  EXPECT_EQ(events[1], json({{"app", kVersion},
                             {"data", json::object()},
                             {"event", "forget"},
                             {"install", install},
                             {"os", testing::kEventOs},
                             {"v", 1}}));
  EXPECT_FALSE(fs::exists(data_dir() / "state.json"));

  // With the consent forgotten, a second forget sends nothing, and a new consent makes a new
  // install id.
  ASSERT_EQ(running.post("/api/forget", "")->status, 200);
  EXPECT_EQ(outbox_events(running), json::array()) << "no answer, no events";
  ASSERT_EQ(running.post("/api/telemetry", R"({"consent": true})")->status, 200);
  EXPECT_NE(saved_state(data_dir())["telemetry"]["install"], install);
}

}  // namespace
}  // namespace trelm
