// Browser histories shaped to hang or fool a scan, read by the built
// program: a history whose visits are an endless query of its own, one whose
// URLs are worked out for each row, and one whose visit times are text. Each
// scan must answer, name the history it could not read, go on with the
// others, and count only visits with a time.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/history_fixture.hpp"
#include "tests/support/program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::StartedProgram;
using testing::TempDir;

constexpr double kJune29Noon = 1719662400;  // 2024-06-29T12:00:00Z

// The built program reading these histories, and no installed apps.
std::unique_ptr<StartedProgram> start_reading(const TempDir& dir, const std::vector<fs::path>& histories) {
  fs::create_directories(dir / "tmp");
  fs::create_directories(dir / "apps");
  std::vector<std::string> args = {
      "--no-open",    "--data",    (dir / "data").string(), "--test-apps-dir", (dir / "apps").string(),
      "--test-as-of", "2024-06-30"};
  for (const fs::path& history : histories) {
    args.push_back("--test-history");
    args.push_back(history.string());
  }
  return std::make_unique<StartedProgram>(
      args, std::vector<std::string>{"TMPDIR=" + (dir / "tmp").string(), "TRELM_TELEMETRY_URL=off"});
}

json scan(const testing::PageAddress& address) {
  httplib::Result reply =
      testing::page_client(address)->Post("/api/scan", R"({"browsers": true, "apps": true})", "application/json");
  if (!reply) return json{{"no reply", httplib::to_string(reply.error())}};
  if (reply->status != 200) return json{{"status", reply->status}, {"body", reply->body}};
  return json::parse(reply->body, nullptr, false);
}

json detected_vendor(const fs::path& data, const std::string& vendor) {
  const json detected = json::parse(testing::read_file(data / "detected.json"), nullptr, false);
  for (const json& item : detected.value("detected", json::array())) {
    if (item.value("vendor", "") == vendor) return item;
  }
  return nullptr;
}

TEST(HostileHistory, AnEndlessViewInPlaceOfTheVisitsIsReportedAndTheScanGoesOn) {
  TempDir dir;
  const fs::path endless = dir / "Google" / "Chrome" / "User Data" / "Default" / "History";
  testing::write_chrome_history(endless, {{"https://zoom.us/j/1", kJune29Noon, 60}});
  testing::run_sql(
      endless,
      "DROP TABLE visits; CREATE VIEW visits AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
      "FROM n) SELECT i AS id, 1 AS url, 13364136000000000 + i AS visit_time, 0 AS visit_duration FROM n;");
  const fs::path good = dir / "Microsoft" / "Edge" / "User Data" / "Default" / "History";
  testing::write_chrome_history(good, {{"https://app.slack.com/client/T1/C2", kJune29Noon, 600}});

  std::unique_ptr<StartedProgram> program = start_reading(dir, {endless, good});
  const testing::PageAddress address = testing::read_address(*program);
  ASSERT_NE(address.port, 0);
  const json unread =
      json::array({{{"browser", "Chrome"},
                    {"profile", "Default"},
                    {"reason",
                     "it holds queries or computed columns where a browser keeps plain tables, and Trelm doesn't run "
                     "them"}}});
  // A second scan too: each one used to add a query that never ended.
  for (int round = 1; round <= 2; ++round) {
    const json view = scan(address);
    ASSERT_TRUE(view.is_object() && view.contains("unread_history")) << view.dump();
    EXPECT_EQ(view["unread_history"], unread) << "scan " << round;
    EXPECT_TRUE(detected_vendor(dir / "data", "Slack").is_object()) << "the other history is read, scan " << round;
  }
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "no copy is left behind";
}

// A URL column worked out for each row, from an expression the file brings
// along, runs where no deadline is asked: the scan refuses the file and
// says so beside the history it read.
TEST(HostileHistory, AGeneratedUrlColumnIsRefusedAndNamed) {
  TempDir dir;
  const fs::path generated = dir / "Google" / "Chrome" / "User Data" / "Profile 2" / "History";
  testing::write_chrome_history(generated, {{"https://zoom.us/j/1", kJune29Noon, 60}});
  testing::run_sql(generated,
                   "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, 'url LONGVARCHAR,', "
                   "'url LONGVARCHAR GENERATED ALWAYS AS (''https://zoom.us/'' || printf(''%.*c'', 3000, ''a'')) "
                   "VIRTUAL,') WHERE name = 'urls';");
  const fs::path good = dir / "Microsoft" / "Edge" / "User Data" / "Default" / "History";
  testing::write_chrome_history(good, {{"https://app.slack.com/client/T1/C2", kJune29Noon, 600}});

  std::unique_ptr<StartedProgram> program = start_reading(dir, {generated, good});
  const testing::PageAddress address = testing::read_address(*program);
  ASSERT_NE(address.port, 0);
  const json view = scan(address);
  ASSERT_TRUE(view.is_object() && view.contains("unread_history")) << view.dump();
  EXPECT_EQ(view["unread_history"],
            json::parse(R"([{"browser": "Chrome", "profile": "Profile 2", "reason": "it holds queries or computed )"
                        R"(columns where a browser keeps plain tables, and Trelm doesn't run them"}])"));
  EXPECT_TRUE(detected_vendor(dir / "data", "Zoom").is_null());
  EXPECT_TRUE(detected_vendor(dir / "data", "Slack").is_object());
  EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "no copy is left behind";
}

TEST(HostileHistory, VisitsWithATextTimeAreNotCounted) {
  TempDir dir;
  const fs::path history = dir / "Google" / "Chrome" / "User Data" / "Default" / "History";
  testing::write_chrome_history(history, {{"https://app.slack.com/client/T1/C2", kJune29Noon, 600},
                                          {"https://app.slack.com/client/T1/C3", kJune29Noon + 60, 600},
                                          {"https://zoom.us/j/1", kJune29Noon, 60}});
  // Text sorts above every number, so these pass the window's bound and
  // would read as 1601-01-01.
  testing::run_sql(history, "UPDATE visits SET visit_time = 'soon' WHERE id IN (2, 3)");

  std::unique_ptr<StartedProgram> program = start_reading(dir, {history});
  const testing::PageAddress address = testing::read_address(*program);
  ASSERT_NE(address.port, 0);
  const json view = scan(address);
  ASSERT_TRUE(view.is_object() && view.contains("unread_history")) << view.dump();
  EXPECT_EQ(view["unread_history"], json::array());

  const json slack = detected_vendor(dir / "data", "Slack");
  ASSERT_TRUE(slack.is_object());
  EXPECT_EQ(slack["browser"]["visits"], 1);
  EXPECT_EQ(slack["browser"]["first_seen"], "2024-06-29");
  EXPECT_TRUE(detected_vendor(dir / "data", "Zoom").is_null()) << "its only visit has no time";
}

}  // namespace
}  // namespace trelm
