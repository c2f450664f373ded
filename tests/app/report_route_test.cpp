#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "app/data_folder.hpp"
#include "common/utf8_path.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/history_fixture.hpp"
#include "tests/support/scoped_env.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using testing::names_in;
using testing::read_file;
using testing::reply_json;
using testing::RunningApp;
using testing::saved_state;
using testing::TempDir;
using testing::write_file;

std::string decide(const std::string& vendor, const std::string& decision) {
  return json({{"vendor", vendor}, {"decision", decision}}).dump();
}

// Returns once the clock's second has changed, so that the next stamp
// differs from every stamp made before, however long that takes.
void wait_for_next_second() {
  const std::time_t now = std::time(nullptr);
  while (std::time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The date `days` after today in UTC, as YYYY-MM-DD.
std::string utc_date(std::time_t now, int days) {
  const std::time_t then = now + static_cast<std::time_t>(days) * 86400;
  std::tm parts{};
  gmtime_r(&then, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// The vendors of an audit's tools, in its order.
std::vector<std::string> tool_vendors(const json& audit) {
  std::vector<std::string> vendors;
  for (const json& tool : audit["tools"]) vendors.push_back(tool["vendor"]);
  return vendors;
}

// A local time zone for the life of the object, whose date differs from
// the date in UTC at this moment: 14 hours ahead from 10:00 UTC on, 12 hours
// behind before it.
class ZoneAwayFromUtc {
 public:
  explicit ZoneAwayFromUtc(std::time_t now)
      : env_(std::in_place, "TZ", now % 86400 >= 10 * 3600 ? "XXX-14" : "XXX+12") {
    tzset();
  }
  ~ZoneAwayFromUtc() {
    env_.reset();
    tzset();
  }

 private:
  std::optional<testing::ScopedEnv> env_;
};

class Report : public ::testing::Test {
 protected:
  Report() { options.test_as_of = "2024-06-30"; }
  AppOptions options;
};

TEST_F(Report, NeedsAnIncludedTool) {
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  ASSERT_EQ(running.post("/api/decide", decide("Slack", "exclude"))->status, 200);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Zoom"})")->status, 200);
  ASSERT_EQ(running.post("/api/decide", decide("Zoom", "personal"))->status, 200);
  httplib::Result reply = running.post("/api/report", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);
  EXPECT_EQ(reply->body, R"({"error":"include at least one tool"})");
  EXPECT_FALSE(fs::exists(running.data_dir() / "reports"));
}

// Statements in two currencies are the person's to convert: a refusal that
// names each currency and the files that hold it, and nothing is written.
TEST_F(Report, StatementsInTwoCurrenciesAreRefusedNamingWhereEachIs) {
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  const std::pair<std::string, std::string> statements[] = {
      {"bank.csv", "Date,Description,Amount,Currency\n2024-05-01,Slack,8.75,EUR\n"},
      {"card.csv", "Date,Description,Amount,Currency\n2024-05-01,Slack,8.75,USD\n2024-06-01,Corner Shop,3,USD\n"},
      {"paypal.csv", "Date,Description,Amount,Currency\n2024-06-01,Slack,8.75,EUR\n"},
  };
  for (const auto& [name, content] : statements) {
    ASSERT_EQ(running.post("/api/statement?name=" + name, content, "text/csv")->status, 200) << name;
  }
  httplib::Result reply = running.post("/api/report", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);
  EXPECT_EQ(reply_json(reply),
            json({{"error",
                   "discover: expenses in more than one currency: convert them first, with the rate and its date: "
                   "EUR in bank.csv, paypal.csv; USD in card.csv"}}));
  EXPECT_FALSE(fs::exists(running.data_dir() / "reports"));
  EXPECT_EQ(running.app().data.state.value("report", json()), json());
}

TEST_F(Report, AddedToolsAloneMakeAReportWithAnEmptyLog) {
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "slack"})")->status, 200);
  ASSERT_EQ(running.post("/api/add", R"({"name": "My Own Tool"})")->status, 200);
  httplib::Result reply = running.post("/api/report", "{}");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  json descriptor = json::parse(reply->body);
  const std::string stamp = descriptor["stamp"];
  const fs::path folder = running.data_dir() / "reports" / stamp;
  EXPECT_EQ(descriptor["folder"], path_utf8(folder));
  EXPECT_EQ(descriptor["files"], json::parse(R"json([
    {"label": "Your report", "name": "report.md"},
    {"label": "The brief for your AI", "name": "brief-for-your-ai.md"},
    {"label": "The applications log", "name": "applications-log.csv"},
    {"label": "Everything, as data (JSON)", "name": "audit.json"}])json"));
  EXPECT_EQ(descriptor["markdown"], read_file(folder / "report.md"));
  EXPECT_EQ(names_in(folder),
            std::set<std::string>({"applications-log.csv", "audit.json", "brief-for-your-ai.md", "report.md"}));
  EXPECT_EQ(read_file(folder / "applications-log.csv").find('\n'),
            read_file(folder / "applications-log.csv").size() - 1)
      << "the header alone";
  ordered_json audit = ordered_json::parse(read_file(folder / "audit.json"));
  EXPECT_EQ(audit["logs"], ordered_json::parse(R"({"apps": {"file": "applications-log.csv", "rows": 0}})"));
  EXPECT_EQ(read_file(folder / "audit.json"), audit.dump(1)) << "indent of one, the document's own order";
  EXPECT_EQ(running.app().data.state["report"], descriptor);
  EXPECT_EQ(saved_state(running.data_dir())["report"], descriptor);
}

TEST_F(Report, AFailedWriteLeavesNoFileOfTheNewAuditAndThePreviousReport) {
#ifdef _WIN32
  GTEST_SKIP() << "the failure is made with a POSIX bound on the size of written files";
#else
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  json first = reply_json(running.post("/api/report", "{}"));
  ASSERT_TRUE(first.contains("stamp"));
  const fs::path first_folder = running.data_dir() / "reports" / first["stamp"].get<std::string>();
  std::map<std::string, std::string> first_files;
  for (const char* name : {"report.md", "brief-for-your-ai.md", "applications-log.csv", "audit.json"}) {
    first_files[name] = read_file(first_folder / name);
  }
  // The next audit, made in a later second, may write its report.md (the
  // same as the first's) but not its longer brief: this process's files are
  // bounded to the report's size for that one request.
  ASSERT_GT(first_files["brief-for-your-ai.md"].size(), first_files["report.md"].size());
  wait_for_next_second();
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit bounded = before;
  bounded.rlim_cur = first_files["report.md"].size() + 1;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &bounded);
  httplib::Result failed = running.post("/api/report", "{}");
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);

  ASSERT_TRUE(failed);
  ASSERT_EQ(failed->status, 500) << failed->body;
  EXPECT_NE(json::parse(failed->body)["error"].get<std::string>().find("brief-for-your-ai.md: cannot write"),
            std::string::npos)
      << failed->body;
  EXPECT_EQ(reply_json(running.get("/api/state"))["report"], first);
  std::vector<fs::path> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(running.data_dir() / "reports")) {
    folders.push_back(entry.path());
  }
  EXPECT_EQ(folders, std::vector<fs::path>{first_folder}) << "nothing of the failed audit is left";
  for (const auto& [name, content] : first_files) EXPECT_EQ(read_file(first_folder / name), content) << name;
#endif
}

TEST_F(Report, TheUsageEventCountsTheDecisionsAndThePlan) {
  TempDir dir;
  write_file(dir / "state.json", R"({"telemetry": {"consent": true, "install": "0123456789abcdef0123456789abcdef"}})");
  options.data_dir = dir.path();
  options.telemetry = "https://t.example/v1/events";
  RunningApp running(options);
  for (const char* name : {"Slack", "Discord", "My Own Tool", "Zoom", "Notion"}) {
    ASSERT_EQ(running.post("/api/add", json({{"name", name}}).dump())->status, 200) << name;
  }
  ASSERT_EQ(running.post("/api/decide", decide("Zoom", "exclude"))->status, 200);
  ASSERT_EQ(running.post("/api/decide", decide("Notion", "personal"))->status, 200);
  ASSERT_EQ(
      running
          .post("/api/statement?name=card.csv",
                "Date,Description,Amount\n2024-06-01,SLACK T12345,-8.75\n2024-06-02,DISCORD NITRO,-9.99\n", "text/csv")
          ->status,
      200);
  const json report = reply_json(running.post("/api/report", "{}"));
  ASSERT_TRUE(report.contains("stamp")) << report;

  // My Own Tool is in no catalog, so it never reaches the discovery. Slack
  // and Discord share the category "chat": each one charge (no monthly cost)
  // and "you" as the one active user, so the first of the discovery's tools
  // in name order, Discord, is kept and Slack consolidated into it. One
  // stage, the consolidation.
  const json expected = {{"added_known", 4}, {"added_unknown", 1}, {"build", 0},
                         {"cancel", 0},      {"consolidate", 1},   {"included", 3},
                         {"keep", 1},        {"personal", 1},      {"skipped", 1},
                         {"stages", 1},      {"statement", true},  {"vendors", {"Slack", "Discord"}}};
  json found;
  for (const json& event : testing::outbox_events(running)) {
    if (event["event"] == "report") found = event["data"];
  }
  EXPECT_EQ(found, expected);
}

TEST_F(Report, UnknownMerchantsStayOutOfTheBriefAndTheAudit) {
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  ASSERT_EQ(running
                .post("/api/statement?name=card.csv",
                      // The last merchant is in Latin-1, as some banks write it: not UTF-8.
                      "Date,Description,Amount\n2024-06-01,SLACK T12345,8.75\n2024-06-05,CORNER COFFEE,4.50\n"
                      "2024-06-06,CORNER CAF\xc9,3.00\n",
                      "text/csv")
                ->status,
            200);
  const json descriptor = reply_json(running.post("/api/report", "{}"));
  ASSERT_TRUE(descriptor.contains("stamp")) << descriptor;
  const fs::path folder = running.data_dir() / "reports" / descriptor["stamp"].get<std::string>();
  const std::string brief = read_file(folder / "brief-for-your-ai.md");
  const std::string audit_text = read_file(folder / "audit.json");
  EXPECT_NE(brief.find("Slack"), std::string::npos);
  for (const std::string* text : {&brief, &audit_text, &descriptor["markdown"].get_ref<const std::string&>()}) {
    EXPECT_EQ(text->find("CORNER"), std::string::npos) << *text;
  }
  EXPECT_EQ(json::parse(audit_text)["unknown"], json::array());
}

// A normal run has no test date: the day is today's in UTC, a user counts
// as active when seen within 30 days, and a renewal is listed within 90.
TEST_F(Report, WithoutATestDateTheDayIsTodayInUtc) {
  std::time_t now = std::time(nullptr);
  if (now % 86400 > 86400 - 10) {
    // Too near midnight in UTC: begin in the new day.
    std::this_thread::sleep_for(std::chrono::seconds(11));
    now = std::time(nullptr);
  }
  auto day = [now](int days) { return utc_date(now, days); };
  // The local date is another: only the date in UTC passes.
  const ZoneAwayFromUtc zone(now);
  TempDir dir;
  // The scan's findings: the person last used Slack 29 days ago and Notion 31.
  write_file(dir / "detected.json",
             json({{"detected",
                    {{{"vendor", "Slack"}, {"browser", {{"visits", 2}, {"last_seen", day(-29) + "T12:00:00Z"}}}},
                     {{"vendor", "Notion"}, {"browser", {{"visits", 3}, {"last_seen", day(-31) + "T12:00:00Z"}}}}}},
                   {"sessions", json::array()}})
                 .dump());
  // Yearly charges: Slack renews in 89 days, Notion in 91.
  write_file(dir / "statements" / "card.csv",
             "Date,Description,Amount\n" + day(89 - 730) + ",SLACK TECHNOLOGIES,120.00\n" + day(89 - 365) +
                 ",SLACK TECHNOLOGIES,120.00\n" + day(91 - 730) + ",NOTION LABS INC,60.00\n" + day(91 - 365) +
                 ",NOTION LABS INC,60.00\n");
  AppOptions normal = testing::options_in(dir.path());
  ASSERT_TRUE(normal.test_as_of.empty());
  RunningApp running(normal);
  ASSERT_EQ(running.post("/api/decide", decide("Slack", "include"))->status, 200);
  ASSERT_EQ(running.post("/api/decide", decide("Notion", "include"))->status, 200);
  const json descriptor = reply_json(running.post("/api/report", "{}"));
  ASSERT_TRUE(descriptor.contains("stamp")) << descriptor;
  const json audit = json::parse(read_file(dir / "reports" / descriptor["stamp"].get<std::string>() / "audit.json"));

  EXPECT_EQ(audit["as_of"], day(0));
  std::map<std::string, json> users;
  for (const json& tool : audit["tools"]) users[tool["vendor"]] = tool["users"];
  EXPECT_EQ(users["Slack"]["active"], 1) << users["Slack"];
  EXPECT_EQ(users["Notion"]["active"], 0) << users["Notion"];
  EXPECT_EQ(users["Slack"]["active_means"], "signed in within 30 days of " + day(0));
  std::map<std::string, std::string> decisions;
  for (const json& decision : audit["decisions"]) decisions[decision["tool"]] = decision["decision"];
  EXPECT_EQ(decisions, (std::map<std::string, std::string>{{"Notion", "cancel"}, {"Slack", "keep"}}));
  EXPECT_EQ(audit["renewals"], json::parse(R"([{"tool": "Slack", "renews": ")" + day(89) +
                                           R"(", "cadence": "yearly", "monthly": 10.0}])"));
}

// When state.json cannot be written at the end, the audit is not made: its
// folder goes, and the view, the usage events and the disk keep the
// previous report.
TEST_F(Report, AStateThatCannotBeSavedLeavesThePreviousReport) {
  TempDir dir;
  write_file(dir / "state.json", R"({"telemetry": {"consent": true, "install": "0123456789abcdef0123456789abcdef"}})");
  options.data_dir = dir.path();
  options.telemetry = "https://t.example/v1/events";
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  ASSERT_EQ(
      running
          .post("/api/statement?name=card.csv",
                "Date,Description,Amount\n2024-05-01,SLACK T12345,8.75\n2024-06-01,SLACK T12345,8.75\n", "text/csv")
          ->status,
      200);
  const json first = reply_json(running.post("/api/report", "{}"));
  ASSERT_TRUE(first.contains("stamp")) << first;
  json first_event;
  for (const json& event : testing::outbox_events(running)) {
    if (event["event"] == "report") first_event = event;
  }
  ASSERT_TRUE(first_event.is_object());

  // The next report falls in a later second, in a folder of its own.
  wait_for_next_second();
  ASSERT_EQ(reply_json(running.get("/api/state"))["report"], first) << "the view now holds the first report";
  fs::create_directories(dir / "state.json.tmp" / "blocked");
  httplib::Result failed = running.post("/api/report", "{}");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500) << failed->body;
  EXPECT_NE(failed->body.find("state.json"), std::string::npos) << failed->body;

  EXPECT_EQ(names_in(dir / "reports"), std::set<std::string>{first["stamp"].get<std::string>()});
  EXPECT_EQ(reply_json(running.get("/api/state"))["report"], first);
  // No report event: only the failure's own.
  json error_event = first_event;
  error_event["event"] = "error";
  error_event["data"] = {{"message", "(removed) cannot write"}, {"where", "report"}};
  EXPECT_EQ(testing::outbox_events(running), json::array({error_event}));
  EXPECT_EQ(saved_state(dir.path())["report"], first) << "state.json still names the previous report";

  fs::remove_all(dir / "state.json.tmp");
  ASSERT_EQ(running.post("/api/decide", decide("Slack", "include"))->status, 200);
  EXPECT_EQ(saved_state(dir.path())["report"], first) << "the next save keeps the previous report";
}

// Statements placed in the folder by hand: a name not ending in ".csv" is
// read as JSON Lines, so a CSV text under "OLD.CSV" gives no rows.
TEST_F(Report, AStatementNotEndingInCsvIsReadAsJsonLines) {
  TempDir dir;
  write_file(dir / "statements" / "card export",
             R"({"Date": "2024-05-02", "Description": "SLACK TECHNOLOGIES", "Amount": "80.00"})"
             "\n"
             R"({"Date": "2024-06-02", "Description": "SLACK TECHNOLOGIES", "Amount": "96.00"})"
             "\n");
  write_file(dir / "statements" / "OLD.CSV",
             "Date,Description,Amount\n2024-05-02,ZOOM VIDEO COMMUNICATIONS,15.99\n"
             "2024-06-02,ZOOM VIDEO COMMUNICATIONS,15.99\n");
  options.data_dir = dir.path();
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Zoom"})")->status, 200);
  const json descriptor = reply_json(running.post("/api/report", "{}"));
  ASSERT_TRUE(descriptor.contains("stamp")) << descriptor;
  const json audit = json::parse(read_file(dir / "reports" / descriptor["stamp"].get<std::string>() / "audit.json"));
  std::map<std::string, json> tools;
  for (const json& tool : audit["tools"]) tools[tool["vendor"]] = tool;
  ASSERT_EQ(tools.size(), 2u) << audit["tools"];
  EXPECT_EQ(tools["Slack"]["cost"]["monthly"], 96.0) << tools["Slack"];
  EXPECT_EQ(tools["Slack"]["cost"]["charges"], 2);
  EXPECT_FALSE(tools["Zoom"].contains("cost")) << tools["Zoom"];
}

// Two audits within one second share the stamp: the folder then holds one
// audit's four files, whole, and the state names that audit.
TEST_F(Report, TwoAuditsInOneSecondLeaveOneAuditsFilesWhole) {
  options.test_stamp = "2024-06-30 12.00.00";
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Zoom"})")->status, 200);
  ASSERT_EQ(running.post("/api/decide", decide("Zoom", "exclude"))->status, 200);
  const json first = reply_json(running.post("/api/report", "{}"));
  ASSERT_EQ(running.post("/api/decide", decide("Zoom", "include"))->status, 200);
  const json second = reply_json(running.post("/api/report", "{}"));
  ASSERT_EQ(first["stamp"], "2024-06-30 12.00.00") << first;
  ASSERT_EQ(second["stamp"], first["stamp"]) << second;
  ASSERT_NE(first["markdown"], second["markdown"]);

  const fs::path folder = running.data_dir() / "reports" / second["stamp"].get<std::string>();
  EXPECT_EQ(names_in(folder),
            std::set<std::string>({"applications-log.csv", "audit.json", "brief-for-your-ai.md", "report.md"}));
  EXPECT_EQ(read_file(folder / "report.md"), second["markdown"]);
  const json audit = json::parse(read_file(folder / "audit.json"));
  EXPECT_EQ(tool_vendors(audit), std::vector<std::string>({"Slack", "Zoom"}));
  EXPECT_NE(read_file(folder / "brief-for-your-ai.md").find("Zoom"), std::string::npos);
  EXPECT_EQ(read_file(folder / "applications-log.csv"), "app,source,who,start,end,duration_s,events\n");
  EXPECT_EQ(reply_json(running.get("/api/state"))["report"], second);
}

}  // namespace
}  // namespace trelm
