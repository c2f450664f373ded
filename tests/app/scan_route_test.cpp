/*
 * Drives POST /api/scan on a running app against fixture browser histories and desktop entries,
 * checking which vendors a request body selects, what lands in detected.json and state.json, the
 * usage event queued after consent, and that scans run alongside other routes. The Scan fixture
 * writes two history databases and two desktop entries into a temporary folder and points
 * AppOptions at exactly those files, with a pinned as-of day. Each test starts its own RunningApp
 * from these options, and vendor lists are compared sorted, so scan order never matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "app/data_folder.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/history_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::HistoryVisit;
using testing::outbox_events;
using testing::read_file;
using testing::reply_json;
using testing::RunningApp;
using testing::saved_state;
using testing::TempDir;
using testing::write_file;

// 2024-06-30, noon UTC, and a day before.
constexpr double kNoon = 1719748800;

class Scan : public ::testing::Test {
 protected:
  Scan() {
    // Two visits go to one chat vendor, one to a pricing page, and one to a domain no vendor
    // claims, so this history yields three vendors, not four.
    testing::write_chrome_history(fixtures / "Chrome" / "Default" / "History",
                                  {{"https://app.slack.com/client/T1", kNoon - 3600, 120},
                                   {"https://app.slack.com/client/T1", kNoon - 3000, 60},
                                   {"https://www.hubspot.com/pricing", kNoon - 7200, 10},
                                   {"https://example.org/", kNoon - 100, 5}});
    testing::write_firefox_places(fixtures / "Firefox" / "x.default" / "places.sqlite",
                                  {{"https://github.com/trelm/audit", kNoon - 500, 0}});
    // Only the first desktop entry names a catalogued vendor; the text editor is expected to match
    // nothing, as the apps-only case finds a single vendor.
    write_file(fixtures / "apps" / "zoom.desktop", "[Desktop Entry]\nName=Zoom\n");
    write_file(fixtures / "apps" / "editor.desktop", "[Desktop Entry]\nName=Text Editor\n");
    // Listing the histories here replaces the search of the usual browser places, so only these
    // fixture files are read.
    options.test_history = {fixtures / "Chrome" / "Default" / "History",
                            fixtures / "Firefox" / "x.default" / "places.sqlite"};
    options.test_apps_dirs = {fixtures / "apps"};
    options.test_as_of = "2024-06-30";
  }

  // Sorts the vendor names of the view's tools so the test compares sets, whatever order the scan
  // produced.
  static std::vector<std::string> vendors(const json& view) {
    std::vector<std::string> names;
    for (const json& tool : view["tools"]) names.push_back(tool["vendor"]);
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir fixtures;
  AppOptions options;
};

TEST_F(Scan, ReadsTheSourcesTheBodyAsksFor) {
  struct Case {
    std::string body;
    std::vector<std::string> vendors;
  };
  // Bodies that are empty, unparseable or not an object scan both kinds of source; a flag set to
  // false turns its source off, and an absent flag counts as true.
  const Case cases[] = {
      {"", {"GitHub", "HubSpot", "Slack", "Zoom"}},           {"{}", {"GitHub", "HubSpot", "Slack", "Zoom"}},
      {"not json", {"GitHub", "HubSpot", "Slack", "Zoom"}},   {"[false]", {"GitHub", "HubSpot", "Slack", "Zoom"}},
      {R"({"apps": false})", {"GitHub", "HubSpot", "Slack"}}, {R"({"browsers": false, "apps": true})", {"Zoom"}},
      {R"({"browsers": false, "apps": false})", {}},
  };
  for (const Case& c : cases) {
    // A fresh app per case keeps one case's detected.json from showing in the next.
    RunningApp running(options);
    httplib::Result reply = running.post("/api/scan", c.body);
    ASSERT_TRUE(reply) << c.body;
    ASSERT_EQ(reply->status, 200) << c.body << reply->body;
    json view = json::parse(reply->body);
    EXPECT_EQ(view["scanned"], true) << c.body;
    EXPECT_EQ(vendors(view), c.vendors) << c.body;
    json stored = json::parse(read_file(running.data_dir() / "detected.json"));
    EXPECT_EQ(stored, running.app().data.detected) << c.body;
    // nlohmann objects keep their keys sorted, so dump(1) fixes the exact bytes expected on disk.
    EXPECT_EQ(read_file(running.data_dir() / "detected.json"), stored.dump(1)) << "keys in name order, indent 1";
    // No other route was called, so scanned is the only key state.json may hold.
    EXPECT_EQ(saved_state(running.data_dir()), json({{"scanned", true}})) << c.body;
  }
}

TEST_F(Scan, AWebsiteOnlyToolIsMarked) {
  RunningApp running(options);
  json view = reply_json(running.post("/api/scan", "{}"));
  for (const json& tool : view["tools"]) {
    // Only the pricing-page vendor is website-only; every other tool must carry false, which is
    // why each tool is checked.
    EXPECT_EQ(tool["website_only"], tool["vendor"] == "HubSpot") << tool.dump();
  }
}

TEST_F(Scan, ABodyFlagOfTheWrongTypeStoresNothing) {
  RunningApp running(options);
  httplib::Result reply = running.post("/api/scan", R"({"browsers": "no"})");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 500);
  EXPECT_EQ(json::parse(reply->body)["error"], "[json.exception.type_error.302] type must be boolean, but is string");
  // Neither file exists afterwards, so the body's flags are read before anything is stored.
  EXPECT_FALSE(std::filesystem::exists(running.data_dir() / "detected.json"));
  EXPECT_FALSE(std::filesystem::exists(running.data_dir() / "state.json"));
}

TEST_F(Scan, ALaterScanReplacesTheEarlierOne) {
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/scan", "{}")->status, 200);
  json view = reply_json(running.post("/api/scan", R"({"browsers": false})"));
  // The second scan, with browsers off, replaces the stored list rather than merging into it: one
  // entry remains.
  EXPECT_EQ(vendors(view), std::vector<std::string>({"Zoom"}));
  EXPECT_EQ(json::parse(read_file(running.data_dir() / "detected.json")), running.app().data.detected);
  EXPECT_EQ(running.app().data.detected["detected"].size(), 1u);
}

TEST_F(Scan, AfterYesAScanQueuesOneEventWithItsCounts) {
  // A telemetry address is set, but the person has not yet consented.
  options.telemetry = "https://t.example/v1/events";
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/scan", "{}")->status, 200);
  EXPECT_EQ(outbox_events(running), json::array()) << "nothing before the person answers";

  ASSERT_EQ(running.post("/api/telemetry", R"({"consent": true})")->status, 200);
  // The outbox is read between consent and the scan; the scan's event is then expected to be the
  // only one returned.
  running.get("/api/telemetry/outbox");
  ASSERT_EQ(running.post("/api/scan", R"({"apps": true})")->status, 200);
  json events = outbox_events(running);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "scan");
  json data = events[0]["data"];
  // The time taken varies; what is fixed is its rounding to hundredths of a
  // second, which an unrounded clock difference would almost never meet.
  ASSERT_TRUE(data["seconds"].is_number_float()) << data["seconds"];
  const double seconds = data["seconds"];
  EXPECT_GE(seconds, 0.0);
  EXPECT_EQ(seconds, std::round(seconds * 100) / 100) << "hundredths of a second";
  data.erase("seconds");
  EXPECT_EQ(data,
            json({{"apps", true}, {"browsers", true}, {"found", 4}, {"sources", 3}, {"used", 3}, {"website_only", 1}}));
}

TEST_F(Scan, UnreadableSourcesAreReportedNotFatal) {
  write_file(fixtures / "broken" / "History", "not a database");
  options.test_history.push_back(fixtures / "broken" / "History");
  options.telemetry = "https://t.example/v1/events";
  TempDir data;
  // Consent is stored before start-up, so no consent request is needed before the scan.
  write_file(data / "state.json", R"({"telemetry": {"consent": true, "install": "0123456789abcdef0123456789abcdef"}})");
  options.data_dir = data.path();
  RunningApp running(options);
  running.get("/api/telemetry/outbox");
  ASSERT_EQ(running.post("/api/scan", "{}")->status, 200);
  json events = outbox_events(running);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["data"]["sources"], 3) << "the broken file's source has an error";
  json sources = running.app().data.detected["sources"];
  // The detected data lists all 4 sources, the unreadable one included with its error, while the
  // event counts only the 3 that were read.
  EXPECT_EQ(sources.size(), 4u);
}

// Scans read without the lock while other routes go on; every reply must be
// whole and the last stored scan must be on disk.
TEST_F(Scan, ScansRunBesideOtherRequests) {
  RunningApp running(options);
  std::atomic<bool> scanning{true};
  std::atomic<int> bad{0};
  // Keeps calling decide, state and add until the scans finish and at least 20 rounds have run;
  // names cycle through five, so adds and decisions repeat.
  std::thread other([&] {
    int round = 0;
    while (scanning || round < 20) {
      std::string name = "Tool " + std::to_string(round % 5);
      httplib::Result a = running.post("/api/decide", json({{"vendor", name}, {"decision", "include"}}).dump());
      httplib::Result b = running.get("/api/state");
      httplib::Result c = running.post("/api/add", json({{"name", name}}).dump());
      for (const httplib::Result* r : {&a, &b, &c}) {
        // Parsing with exceptions off turns a torn or partial body into a discarded value, which
        // counts as bad.
        if (!*r || (*r)->status != 200 || json::parse((*r)->body, nullptr, false).is_discarded()) ++bad;
      }
      ++round;
    }
  });
  std::vector<std::thread> scans;
  // Two threads each post three scans, six in all, so scans also overlap each other.
  for (int i = 0; i < 2; ++i) {
    scans.emplace_back([&] {
      for (int k = 0; k < 3; ++k) {
        httplib::Result r = running.post("/api/scan", "{}");
        if (!r || r->status != 200) ++bad;
      }
    });
  }
  for (std::thread& t : scans) t.join();
  scanning = false;
  other.join();
  EXPECT_EQ(bad, 0);
  // The mutex is taken before reading the app's data, as the routes do.
  std::lock_guard<std::mutex> lock(running.app().mutex);
  EXPECT_EQ(json::parse(read_file(running.data_dir() / "detected.json")), running.app().data.detected);
  EXPECT_EQ(running.app().data.state["scanned"], true);
}

}  // namespace
}  // namespace trelm
