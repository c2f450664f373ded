// The whole audit through the real program: fixture histories and desktop
// entries given on its command line, then scan, decide, add, upload, report
// and download over HTTP, as the page does.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "tests/support/history_fixture.hpp"
#include "tests/support/program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The visit times below are this instant plus offsets in seconds.
constexpr double kJune29Noon = 1719662400;  // 2024-06-29T12:00:00Z

const char* const kStatement =
    "Date,Description,Amount,Currency\r\n"
    "2024-02-02,SLACK TECHNOLOGIES,80.00,USD\r\n"
    "2024-03-02,SLACK TECHNOLOGIES,80.00,USD\r\n"
    "2024-04-02,SLACK TECHNOLOGIES,80.00,USD\r\n"
    "2024-05-02,SLACK TECHNOLOGIES,80.00,USD\r\n"
    "2024-05-10,SLACK TECHNOLOGIES REFUND,-8.00,USD\r\n"
    "2024-06-02,SLACK TECHNOLOGIES,96.00,USD\r\n"
    "2023-10-15,NOTION LABS INC,30.00,USD\r\n"
    "2024-01-15,NOTION LABS INC,30.00,USD\r\n"
    "2024-04-15,NOTION LABS INC,30.00,USD\r\n"
    "2024-05-20,CORNER COFFEE,4.50,USD\r\n";

// A checking account's export: spending written as negative numbers, money
// coming in as positive ones.
const char* const kChecking =
    "Date,Description,Amount,Currency\n"
    "2023-06-25,GITHUB INC,-120.00,USD\n"
    "2024-04-25,ACME LTD SALARY,2500.00,USD\n"
    "2024-05-01,CITY LETTINGS RENT,-1250.00,USD\n"
    "2024-06-01,CITY LETTINGS RENT,-1250.00,USD\n"
    "2024-06-20,GITHUB INC,-120.00,USD\n";

// The fixture writes a Chrome history with two Slack visits, a HubSpot pricing page and a Zoom
// meeting, plus a Firefox history with one GitHub visit. The apps folder gets one desktop entry
// with Type=Application and one without it.
class EndToEnd : public ::testing::Test {
 protected:
  EndToEnd() {
    // Each visit is a URL, a time and a duration in seconds. Slack's first visit runs from +0 to
    // +600, and its second from +700 to +1000. The 100 s gap is what the log later merges into one
    // 1000 s session.
    testing::write_chrome_history(dir / "chrome" / "Default" / "History",
                                  {{"https://app.slack.com/client/T1/C2", kJune29Noon, 600},
                                   {"https://app.slack.com/client/T1/C3", kJune29Noon + 700, 300},
                                   {"https://www.hubspot.com/pricing", kJune29Noon + 60, 20},
                                   {"https://zoom.us/j/123456", kJune29Noon + 7200, 900}});
    testing::write_firefox_places(dir / "firefox" / "p.default" / "places.sqlite",
                                  {{"https://github.com/trelm/audit/pull/12", kJune29Noon + 3600, 0}});
    write_file(dir / "apps" / "zoom.desktop", "[Desktop Entry]\nType=Application\nName=Zoom\n");
    write_file(dir / "apps" / "gedit.desktop", "[Desktop Entry]\nName=Text Editor\n");
  }

  // Starts the program and returns a client for it.
  std::unique_ptr<httplib::Client> start(testing::StartedProgram& program) {
    // A port of 0 means no address was read from the banner. EXPECT lets the test go on, so the
    // failure shows up again in the client calls.
    const testing::PageAddress address = testing::read_address(program);
    EXPECT_NE(address.port, 0) << "no page address in the banner";
    return testing::page_client(address);
  }

  // Returns a null json when there is no reply, so a dead server fails the checks that follow
  // instead of throwing out of the parse.
  json post(httplib::Client& client, const std::string& path, const std::string& body,
            const std::string& type = "application/json") {
    httplib::Result reply = client.Post(path, body, type);
    EXPECT_TRUE(reply) << path;
    if (!reply) return json();
    EXPECT_EQ(reply->status, 200) << path << " " << reply->body;
    return json::parse(reply->body);
  }

  TempDir dir;
};

TEST_F(EndToEnd, ScanDecideUploadReportAndDownload) {
  testing::StartedProgram program({"--no-open", "--data", (dir / "data").string(), "--test-history",
                                   (dir / "chrome" / "Default" / "History").string(), "--test-history",
                                   (dir / "firefox" / "p.default" / "places.sqlite").string(), "--test-apps-dir",
                                   (dir / "apps").string(), "--test-as-of", "2024-06-30"});
  std::unique_ptr<httplib::Client> client = start(program);

  // Keying by vendor makes the checks independent of the order the scan lists its tools in.
  json view = post(*client, "/api/scan", R"({"browsers": true, "apps": true})");
  std::map<std::string, json> found;
  for (const json& tool : view["tools"]) found[tool["vendor"]] = tool;
  ASSERT_EQ(found.size(), 4u) << view["tools"].dump(1);
  // HubSpot was seen only as a web page. Zoom also has a desktop entry, so it is not website-only.
  EXPECT_EQ(found["HubSpot"]["website_only"], true);
  EXPECT_EQ(found["Slack"]["used"], true);
  EXPECT_EQ(found["Zoom"]["website_only"], false);

  post(*client, "/api/decide", R"({"vendor": "Slack", "decision": "include"})");
  post(*client, "/api/decide", R"({"vendor": "GitHub", "decision": "include"})");
  post(*client, "/api/decide", R"({"vendor": "Zoom", "decision": "personal"})");
  post(*client, "/api/decide", R"({"vendor": "HubSpot", "decision": "exclude"})");
  // "  notion " is trimmed and matched to the catalog's "Notion". It is appended as the last tool
  // and included.
  view = post(*client, "/api/add", R"({"name": "  notion "})");
  EXPECT_EQ(view["tools"].back()["vendor"], "Notion");
  EXPECT_EQ(view["tools"].back()["decision"], "include");

  // The name is a percent-encoded Windows-style path with a space. The stored name keeps only the
  // last component, with the space turned into an underscore.
  view = post(*client, "/api/statement?name=C%3A%5Cfakepath%5Cbank%20export.csv", kStatement, "text/csv");
  EXPECT_EQ(view["statements"],
            json::parse(R"([{"charges": 10, "currencies": ["USD"], "name": "bank_export.csv", "rows": 10}])"));
  // The second upload is listed after the first, at index 1.
  view = post(*client, "/api/statement?name=checking.csv", kChecking, "text/csv");
  EXPECT_EQ(view["statements"][1],
            json::parse(R"({"charges": 5, "currencies": ["USD"], "name": "checking.csv", "rows": 5})"));

  json descriptor = post(*client, "/api/report", "{}");
  const fs::path folder = dir / "data" / "reports" / descriptor["stamp"].get<std::string>();

  std::map<std::string, std::string> downloaded;
  // Every file the report names is fetched through /api/file and compared byte for byte with the
  // copy in the report's folder.
  for (const json& file : descriptor["files"]) {
    const std::string name = file["name"];
    httplib::Result reply = client->Get("/api/file?name=" + name);
    ASSERT_TRUE(reply) << name;
    ASSERT_EQ(reply->status, 200) << name;
    EXPECT_EQ(reply->body, read_file(folder / name)) << name;
    downloaded[name] = reply->body;
  }

  ordered_json audit = ordered_json::parse(downloaded["audit.json"]);
  // 116 = Slack 96 + Notion 10 + GitHub 10. Excluded HubSpot and personal Zoom add nothing.
  EXPECT_EQ(audit["summary"]["monthly_spend"], 116.0) << audit["summary"].dump();
  std::map<std::string, ordered_json> tools;
  for (const ordered_json& tool : audit["tools"]) tools[tool["vendor"]] = tool;
  ASSERT_EQ(tools.size(), 3u) << audit["tools"].dump(1);
  EXPECT_EQ(tools["Slack"]["cost"]["cadence"], "monthly");
  // 96 is Slack's last charge, not the 80.00 paid before it and not an average of its charges.
  EXPECT_EQ(tools["Slack"]["cost"]["monthly"], 96.0);
  EXPECT_EQ(tools["Notion"]["cost"]["cadence"], "quarterly");
  // 30.00 every three months gives 30 / 3 = 10 a month.
  EXPECT_EQ(tools["Notion"]["cost"]["monthly"], 10.0);
  // from the checking export, its signs turned
  EXPECT_EQ(tools["GitHub"]["cost"]["cadence"], "yearly");
  // The checking export's -120.00 charges, a year apart, count as 120 a year, so 120 / 12 = 10 a
  // month.
  EXPECT_EQ(tools["GitHub"]["cost"]["monthly"], 10.0);

  std::map<std::string, std::string> decisions;
  for (const ordered_json& decision : audit["decisions"]) decisions[decision["tool"]] = decision["decision"];
  EXPECT_EQ(decisions,
            (std::map<std::string, std::string>{{"GitHub", "keep"}, {"Notion", "build"}, {"Slack", "keep"}}));

  std::vector<std::string> renewals;
  for (const ordered_json& renewal : audit["renewals"]) renewals.push_back(renewal["tool"]);
  // GitHub's yearly charge appears nowhere in the renewals, and only Notion is listed under what
  // to build.
  EXPECT_EQ(renewals, (std::vector<std::string>{"Slack", "Notion"})) << audit["renewals"].dump(1);
  EXPECT_EQ(audit["if_you_build"]["tools"], ordered_json::array({"Notion"})) << audit["if_you_build"].dump(1);

  const std::string& report = downloaded["report.md"];
  // The descriptor carries the report's markdown itself, and it must match the downloaded file
  // exactly.
  EXPECT_EQ(descriptor["markdown"], report);
  EXPECT_NE(report.find("Slack"), std::string::npos);
  EXPECT_EQ(report.find("HubSpot"), std::string::npos) << "a skipped tool stays out of the report";
  EXPECT_EQ(report.find("Zoom"), std::string::npos) << "a personal tool stays out of the report";
  EXPECT_NE(downloaded["brief-for-your-ai.md"].find("Notion"), std::string::npos);

  // Slack's two app visits 100 s apart make one session; GitHub's one visit
  // has no duration; Zoom's session is left out with the personal tool.
  const std::string& log = downloaded["applications-log.csv"];
  // Slack's row runs from noon to +1000 s with 2 events. GitHub's single visit has zero duration,
  // so its start and end are equal.
  EXPECT_EQ(log,
            "app,source,who,start,end,duration_s,events\n"
            "Slack,browser history,you,2024-06-29T12:00:00.000Z,2024-06-29T12:16:40.000Z,1000,2\n"
            "GitHub,browser history,you,2024-06-29T13:00:00.000Z,2024-06-29T13:00:00.000Z,0,1\n");
  // The row count covers the two data rows, not the header.
  EXPECT_EQ(audit["logs"]["apps"]["rows"], 2);
  EXPECT_NE(log.find("Slack"), std::string::npos);
  EXPECT_EQ(log.find("HubSpot"), std::string::npos);
  EXPECT_EQ(log.find("Zoom"), std::string::npos) << "a personal tool's sessions stay out of the log";
  ordered_json zoom_sessions = ordered_json::array();
  // The scan's own document is read straight from the data folder, so Zoom's missing row is shown
  // to be filtering, not a visit the scan never found.
  const ordered_json detected = ordered_json::parse(read_file(dir / "data" / "detected.json"));
  for (const ordered_json& session : detected["sessions"]) {
    if (session["vendor"] == "Zoom") zoom_sessions.push_back(session["start"]);
  }
  EXPECT_EQ(zoom_sessions, ordered_json::array({"2024-06-29T14:00:00Z"})) << "the scan did find Zoom's session";
}

}  // namespace
}  // namespace trelm
