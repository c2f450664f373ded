// A change that cannot be saved changes nothing: every route that changes
// the state answers 500, and the state view, the report and the files on
// disk stay as they were. The save is made to fail in two ways that stop
// root too: a folder where state.json's temporary file goes, and (where the
// file system allows it) the data folder marked immutable.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "tests/app/app_fixture.hpp"
#include "tests/support/history_fixture.hpp"
#include "tests/support/immutable_folder.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::entries_under;
using testing::read_file;
using testing::RunningApp;
using testing::TempDir;
using testing::write_file;

// 2024-06-30, noon UTC.
constexpr double kNoon = 1719748800;

const char* const kState = R"({
 "added": ["Slack"],
 "decisions": {"Slack": "include"},
 "scanned": true,
 "telemetry": {"consent": true, "install": "0123456789abcdef0123456789abcdef"}
})";
const char* const kDetected = R"({"detected": [{"vendor": "Slack", "category": "chat", "used": true}]})";

// A folder, not empty, where state.json's temporary file goes, for as long
// as the object lives.
struct FolderAtTemporary {
  explicit FolderAtTemporary(const fs::path& data) : path(data / "state.json.tmp") {
    write_file(path / "blocked", "a folder");
  }
  ~FolderAtTemporary() { fs::remove_all(path); }
  FolderAtTemporary(const FolderAtTemporary&) = delete;
  FolderAtTemporary& operator=(const FolderAtTemporary&) = delete;
  fs::path path;
};

enum class Block { folder_at_temporary, immutable_folder };

struct Route {
  const char* path;
  const char* body;
};

const Route kRoutes[] = {
    {"/api/decide", R"({"vendor": "Slack", "decision": "exclude"})"},
    {"/api/add", R"({"name": "Zoom"})"},
    {"/api/scan", R"({"browsers": true, "apps": true})"},
    {"/api/telemetry", R"({"consent": false})"},
    {"/api/telemetry", R"({"consent": true})"},
    {"/api/report", "{}"},
};

class FailedSave : public ::testing::Test {
 protected:
  FailedSave() {
    testing::write_chrome_history(dir / "Chrome" / "History", {{"https://www.hubspot.com/pricing", kNoon - 60, 10}});
    write_file(dir / "apps" / "zoom.desktop", "[Desktop Entry]\nName=Zoom\n");
    options = testing::options_in(dir / "data");
    options.test_history = {dir / "Chrome" / "History"};
    options.test_apps_dirs = {dir / "apps"};
    options.test_as_of = "2024-06-30";
    options.test_stamp = "2024-06-30 12.00.00";
    options.telemetry = "https://t.example/v1/events";
  }
  fs::path data() const { return dir / "data"; }

  // Starts on the stored files, makes the save fail the way `block` says,
  // sends the route, and checks that nothing changed.
  void expect_nothing_changes(const Route& route, Block block) {
    SCOPED_TRACE(std::string(route.path) + " " + route.body);
    fs::remove_all(data());
    write_file(data() / "state.json", kState);
    write_file(data() / "detected.json", kDetected);
    write_file(data() / "reports" / "2024-06-01 09.00.00" / "report.md", "# An earlier report\n");
    RunningApp running(options);
    const std::string view = running.get("/api/state")->body;
    {
      std::optional<FolderAtTemporary> folder;
      std::optional<testing::ImmutableFolder> immutable;
      if (block == Block::folder_at_temporary) folder.emplace(data());
      if (block == Block::immutable_folder && !immutable.emplace(data()).holds()) {
        GTEST_SKIP() << "this file system cannot mark a folder immutable here";
      }
      const std::set<std::string> files = entries_under(data());
      httplib::Result reply = running.post(route.path, route.body);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->status, 500) << reply->body;
      EXPECT_EQ(reply->get_header_value("Cache-Control"), "no-store") << "the gate's headers stay on a 500";
      EXPECT_EQ(entries_under(data()), files);
    }
    EXPECT_EQ(running.get("/api/state")->body, view);
    EXPECT_EQ(read_file(data() / "state.json"), kState);
    EXPECT_EQ(read_file(data() / "detected.json"), kDetected);
    EXPECT_EQ(entries_under(data() / "reports"),
              (std::set<std::string>{"2024-06-01 09.00.00", "2024-06-01 09.00.00/report.md"}));
  }

  TempDir dir;
  AppOptions options;
};

TEST_F(FailedSave, AFolderWhereTheStateIsWrittenChangesNothing) {
  for (const Route& route : kRoutes) {
    expect_nothing_changes(route, Block::folder_at_temporary);
  }
}

TEST_F(FailedSave, AFolderThatCannotBeWrittenChangesNothing) {
  for (const Route& route : kRoutes) {
    expect_nothing_changes(route, Block::immutable_folder);
  }
}

// The scan writes its document and the state: when either cannot be written
// or put in its place, neither changes, in memory or on disk.
TEST_F(FailedSave, AScanThatCannotStoreBothDocumentsStoresNeither) {
  for (const char* blocked : {"detected.json.tmp", "state.json.tmp"}) {
    SCOPED_TRACE(blocked);
    fs::remove_all(data());
    write_file(data() / "state.json", kState);
    write_file(data() / "detected.json", kDetected);
    RunningApp running(options);
    const std::string view = running.get("/api/state")->body;
    write_file(data() / blocked / "inside", "a folder");
    httplib::Result reply = running.post("/api/scan", "{}");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500) << reply->body;
    EXPECT_EQ(running.get("/api/state")->body, view);
    EXPECT_EQ(read_file(data() / "state.json"), kState);
    EXPECT_EQ(read_file(data() / "detected.json"), kDetected);
    EXPECT_EQ(entries_under(data()), (std::set<std::string>{"detected.json", blocked, std::string(blocked) + "/inside",
                                                            "state.json", "trelm.lock"}));
  }
  // A folder in detected.json's place: the state, already in place, gets its
  // earlier text back.
  fs::remove_all(data());
  write_file(data() / "state.json", kState);
  RunningApp running(options);
  const std::string view = running.get("/api/state")->body;
  write_file(data() / "detected.json" / "inside", "a folder");
  httplib::Result reply = running.post("/api/scan", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500) << reply->body;
  EXPECT_EQ(running.get("/api/state")->body, view);
  EXPECT_EQ(read_file(data() / "state.json"), kState);
  EXPECT_EQ(entries_under(data()),
            (std::set<std::string>{"detected.json", "detected.json/inside", "state.json", "trelm.lock"}));
}

// Once the save can be made again, the next change is saved whole.
TEST_F(FailedSave, TheNextChangeAfterAFailedOneIsSaved) {
  write_file(data() / "state.json", kState);
  RunningApp running(options);
  {
    const FolderAtTemporary blocked(data());
    ASSERT_EQ(running.post("/api/add", R"({"name": "Homegrown"})")->status, 500);
  }
  ASSERT_EQ(running.post("/api/add", R"({"name": "Made Here"})")->status, 200);
  EXPECT_EQ(testing::saved_state(data())["added"], json({"Slack", "Made Here"}));
  EXPECT_EQ(testing::reply_json(running.get("/api/state"))["tools"].size(), 2u);
}

}  // namespace
}  // namespace trelm
