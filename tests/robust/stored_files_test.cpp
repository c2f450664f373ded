// Stored files placed or edited by hand, read by the built program: a
// document nested far deeper than any the program writes, members of the
// wrong type, and a report whose stamp is no stamp. Each case starts, shows
// the state, and takes a decision and an audit; the page can never download
// anything outside a report folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/robust/served_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::StartedProgram;
using testing::TempDir;
using testing::write_file;

// `depth` arrays, one inside the next.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// 200,000 opening brackets, then as many closing ones: 400,000 characters. It is used as a whole
// file and spliced into single members, so a reader that recursed once per level would run out of
// stack; every case expects the program to start and serve anyway.
const std::string kDeep = nested(200'000);

// A download the stored report must refuse: 404 with this error.
struct Download {
  // Sent as the "name" query parameter of /api/file. It may be a relative path such as
  // "../../../../etc/passwd", which must be refused like any other name.
  std::string name;
  // The reply body is compared whole against json({"error": error}).dump(), so this text must
  // match exactly.
  std::string error = "no such file";
};

// One stored layout. start_and_use writes state and detected only when they are non-empty, so ""
// means the file is absent, not an empty file.
struct Case {
  std::string about;
  std::string state;                                            // state.json, or none when empty
  std::string detected;                                         // detected.json, or none when empty
  std::vector<std::pair<std::string, std::string>> files = {};  // more files: path in the data folder, content
  std::vector<Download> downloads = {};                         // refused before the audit
};

// Its stamp climbs out of the reports folder. The first test expects its three downloads to be
// refused; the second expects the view to show "report" as null.
const char* const kBadStampReport =
    R"({"report": {"files": [{"label": "x", "name": "passwd"}, {"label": "y", "name": "report.md"}],
      "folder": "", "markdown": "", "stamp": "../../../../etc"}})";

// Every member has the right type. The view test expects it back unchanged, which shows that the
// nulls in the other report cases come from their wrong members.
const char* const kWholeReport =
    R"({"report": {"files": [{"label": "Your report", "name": "report.md"}], "folder": "/data/reports/x",
      "markdown": "# Report\n", "stamp": "2024-06-30 12.00.00"}})";

// The first test runs each entry in its own data folder. The trailing fields default to empty, so
// only the report cases list downloads.
const Case kCases[] = {
    {"a state nested 200,000 deep", kDeep, ""},
    {"a state member nested 200,000 deep", R"({"added": ["Slack"], "deep": )" + kDeep + "}", ""},
    {"a detection nested 200,000 deep", "", R"({"detected": )" + kDeep + "}"},
    {"a detection item nested 200,000 deep", "", R"({"detected": [{"vendor": "Slack", "browser": )" + kDeep + "}]}"},
    {"a consent that is a text", R"({"telemetry": {"consent": "yes"}})", ""},
    {"usage data that is a text", R"({"telemetry": "yes"})", ""},
    {"an install id that is a number", R"({"telemetry": {"consent": true, "install": 5}})", ""},
    {"decisions that are a list", R"({"decisions": []})", ""},
    {"a decision that is a number", R"({"decisions": {"Slack": 1}, "added": ["Slack"]})", ""},
    {"added tools that are an object", R"({"added": {"x": 1}})", ""},
    {"added tools that are numbers", R"({"added": [1, 2]})", ""},
    {"scanned that is a text", R"({"scanned": "yes"})", ""},
    {"a report that is a number", R"({"report": 5})", "", {}, {{"report.md"}}},
    {"a report whose files are a number", R"({"report": {"files": 3}})", "", {}, {{"report.md"}}},
    {"a report whose files are numbers",
     R"({"report": {"files": [1], "stamp": "2024-06-30 12.00.00"}})",
     "",
     {},
     {{"report.md"}}},
    {"a report whose stamp is a number",
     R"({"report": {"files": [{"label": "x", "name": "report.md"}], "stamp": 7}})",
     "",
     {},
     {{"report.md"}}},
    {"a report without its files",
     R"({"report": {"folder": "", "markdown": "# Report\n", "stamp": "2024-06-30 12.00.00"}})",
     "",
     {{"reports/2024-06-30 12.00.00/report.md", "# Report\n"}},
     {{"report.md"}}},
    {"a report whose stamp leads out of the folder",
     kBadStampReport,
     "",
     {},
     {{"passwd"}, {"report.md"}, {"../../../../etc/passwd"}}},
    {"a report whose stamp is a path of the stamp's length",
     R"({"report": {"files": [{"label": "x", "name": "report.md"}], "stamp": "../../../state.json"}})",
     "",
     {},
     {{"report.md"}}},
    {"a report that lists a file the report route never writes",
     R"({"report": {"files": [{"label": "x", "name": "old.md"}, {"label": "y", "name": "../../state.json"}],
        "folder": "", "markdown": "", "stamp": "2020-01-01 00.00.00"}})",
     "",
     {{"reports/2020-01-01 00.00.00/old.md", "old"}},
     {{"old.md"}, {"../../state.json"}}},
    {"a detection whose list is an object", "", R"({"detected": {}})"},
    {"a detected vendor that is a number", "", R"({"detected": [{"vendor": 7, "used": true}]})"},
    {"a detected item of every wrong type", "",
     R"({"detected": [5, {"vendor": "Slack", "used": "yes", "category": 1, "path": [], "evidence": {},
        "installed": "Slack", "browser": {"visits": "many", "last_seen": 3, "hosts": [1]}}]})"},
    {"a detected browser that is a text", "", R"({"detected": [{"vendor": "Slack", "browser": "Chrome"}]})"},
    {"sources that are a text", "", R"({"sources": "x"})"},
    {"sources of the wrong types", "", R"({"sources": [1, {"browser": 2, "error": ["no"]}]})"},
    {"sessions of the wrong types", "",
     R"({"detected": [{"vendor": "Slack"}], "sessions": [5, {"vendor": 1, "start": 3, "end": [], "visits": "x"},
        {"vendor": "Slack", "start": "2024-06-29T12:00:00Z", "end": "2024-06-29T12:10:00Z", "visits": 2}]})"},
    {"a state that is an array", "[1]", ""},
    {"a state that is a number", "42", ""},
    {"a state that is a text", R"("x")", ""},
    {"a state with a byte that is not UTF-8", "{\"added\": [\"\xFF\"]}", ""},
    {"a state with a number past a double's range", R"({"scanned": 1e400})", ""},
    {"a detection that is an array", "", "[]"},
    {"a detection that is a text", "", R"("x")"},
    {"a detection that is a number", "", "5"},
    {"visit counts past any integer's range", "",
     R"({"detected": [{"vendor": "Slack", "used": true, "browser": {"visits": 1e300, "last_seen": "2024-06-29"}}],
        "sessions": [{"vendor": "Slack", "start": "2024-06-29T12:00:00Z", "end": "2024-06-29T12:10:00Z",
                      "visits": 1e300}]})"},
};

// A failed connection gives a false Result, so it is tested before it is dereferenced; any status
// other than 200 counts as failure.
bool ok(const httplib::Result& reply) { return reply && reply->status == 200; }

// Usage data on, so that start-up reads the stored consent. The program
// itself never sends anything: the page does.
const std::vector<std::string> kUsageDataOn = {"TRELM_TELEMETRY_URL=https://usage.invalid/v1/events"};

// Starts the program on `data` with the case's files, then takes the page's
// steps, from the view to forget. An assertion ends this case alone.
void start_and_use(const fs::path& dir, const fs::path& data, const Case& c) {
  // The files are written before the start, so start-up reads them.
  if (!c.state.empty()) write_file(data / "state.json", c.state);
  if (!c.detected.empty()) write_file(data / "detected.json", c.detected);
  for (const auto& [path, content] : c.files) write_file(data / path, content);

  // kUsageDataOn makes start-up read the stored telemetry members, including those of the wrong
  // type.
  std::unique_ptr<StartedProgram> program = testing::start_program(dir, data, kUsageDataOn);
  const testing::PageAddress address = testing::read_address(*program);
  // Port 0 means read_address saw no banner. Without a port, none of the requests below can be
  // made.
  ASSERT_NE(address.port, 0) << "no banner";
  std::unique_ptr<httplib::Client> client = testing::page_client(address);

  httplib::Result view = client->Get("/api/state");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->status, 200) << view->body;
  // These run before /api/report, so they probe the report as stored, not one the program has just
  // written.
  for (const Download& download : c.downloads) {
    httplib::Result file = client->Get("/api/file", httplib::Params{{"name", download.name}}, httplib::Headers{});
    ASSERT_TRUE(file) << download.name;
    EXPECT_EQ(file->status, 404) << download.name;
    EXPECT_EQ(file->body, json({{"error", download.error}}).dump()) << download.name;
  }
  // Decide and add run against whatever the broken state left. They must succeed even when
  // decisions or added held the wrong types.
  EXPECT_TRUE(ok(client->Post("/api/decide", R"({"vendor": "Slack", "decision": "include"})", "application/json")));
  EXPECT_TRUE(ok(client->Post("/api/add", R"({"name": "slack"})", "application/json")));
  // The body is JSON with a "markdown" member. Below, the served report.md must equal it, so the
  // file served is the one this route just wrote.
  httplib::Result report = client->Post("/api/report", "{}", "application/json");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200) << report->body;
  httplib::Result file = client->Get("/api/file?name=report.md");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200) << file->body;
  EXPECT_EQ(file->body, json::parse(report->body)["markdown"]);
  // The view is taken again after the writes, so the state the program saved must read back as
  // well.
  EXPECT_TRUE(ok(client->Get("/api/state")));
  EXPECT_TRUE(ok(client->Get("/api/telemetry/outbox")));
  // Consent is set to true even when the stored consent was a text or a number.
  EXPECT_TRUE(ok(client->Post("/api/telemetry", R"({"consent": true})", "application/json")));
  EXPECT_TRUE(ok(client->Post("/api/forget", "{}", "application/json")));
  // Each case ends its own program before the next one starts on a new data folder.
  program->kill();
}

TEST(StoredFiles, TheProgramStartsAndEveryRouteWorks) {
  TempDir dir;
  // It is incremented before use, so the folders are data1, data2, and so on: no case sees
  // another's files.
  int number = 0;
  for (const Case& c : kCases) {
    // Any failure is labelled with the case's description.
    SCOPED_TRACE(c.about);
    start_and_use(dir.path(), dir / ("data" + std::to_string(++number)), c);
  }
}

// The view of a wrong member is the view of a missing one, member by member:
// the rest of the file still counts.
TEST(StoredFiles, AWrongMemberReadsAsNotGivenAndTheRestStays) {
  // key names one member of the /api/state body; only that member is compared with expected.
  struct ViewCase {
    std::string about;
    std::string state;
    std::string detected;
    const char* key;
    json expected;
  };
  // Worked case: added [1, "Lost Tool", 2] with decision 3 yields one tool, "Lost Tool", with
  // decision "". The numbers are dropped, the name stays, and the wrong decision reads as none.
  // Likewise, the detected item with category 5 and used "yes" shows category "" and used false,
  // yet keeps the stored "exclude".
  const ViewCase cases[] = {
      {"a deep state", kDeep, "", "tools", json::array()},
      {"a consent that is a text", R"({"telemetry": {"consent": "yes"}})", "", "telemetry", false},
      {"usage data that is a text", R"({"telemetry": "yes"})", "", "telemetry", nullptr},
      {"scanned that is a text", R"({"scanned": "yes", "report": 5})", "", "scanned", false},
      {"a report that is a number", R"({"scanned": true, "report": 5})", "", "report", nullptr},
      {"a report without its files",
       R"({"report": {"folder": "", "markdown": "# Report\n", "stamp": "2024-06-30 12.00.00"}})", "", "report",
       nullptr},
      {"a report whose files are a text",
       R"({"report": {"files": "report.md", "folder": "", "markdown": "", "stamp": "2024-06-30 12.00.00"}})", "",
       "report", nullptr},
      {"a report whose stamp is no stamp", kBadStampReport, "", "report", nullptr},
      {"a whole report", kWholeReport, "", "report", json::parse(kWholeReport)["report"]},
      {"a report without a stamp", R"({"report": {"files": [], "folder": "", "markdown": ""}})", "", "report", nullptr},
      {"added tools among numbers", R"({"added": [1, "Lost Tool", 2], "decisions": {"Lost Tool": 3}})", "", "tools",
       json::parse(R"([{"added": true, "category": "", "decision": "", "evidence": "", "path": "decide",
         "used": true, "vendor": "Lost Tool", "website_only": false}])")},
      {"a detected item with a wrong vendor and category", R"({"decisions": {"Slack": "exclude"}})",
       R"({"detected": [{"vendor": "Slack", "category": 5, "used": "yes", "browser": {"visits": "x"}}, 7]})", "tools",
       json::parse(R"([{"added": false, "category": "", "decision": "exclude", "evidence": "", "path": "decide",
         "used": false, "vendor": "Slack", "website_only": true}])")},
      {"a visit count past any integer's range", "",
       R"({"detected": [{"vendor": "Slack", "browser": {"visits": 1e300}}]})", "tools",
       json::parse(R"([{"added": false, "category": "", "decision": "", "evidence": "", "path": "decide",
         "used": false, "vendor": "Slack", "website_only": true}])")},
      {"unread history of the wrong types", "",
       R"({"sources": [{"browser": "Chrome", "error": 5},)"
       R"( {"browser": "Edge", "profile": 3, "error": "locked", "reason": 4}]})",
       "unread_history", json::parse(R"([{"browser": "Edge", "profile": "", "reason": "locked"}])")},
  };
  TempDir dir;
  int number = 0;
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.about);
    // Each case gets a fresh data folder, while dir also holds the program's other fixtures.
    const fs::path data = dir / ("data" + std::to_string(++number));
    if (!c.state.empty()) write_file(data / "state.json", c.state);
    if (!c.detected.empty()) write_file(data / "detected.json", c.detected);
    std::unique_ptr<StartedProgram> program = testing::start_program(dir.path(), data, kUsageDataOn);
    const testing::PageAddress address = testing::read_address(*program);
    // EXPECT rather than ASSERT, so the loop still kills this program and goes on to the next
    // case.
    EXPECT_NE(address.port, 0) << "no banner";
    httplib::Result view = testing::page_client(address)->Get("/api/state");
    EXPECT_TRUE(ok(view));
    // The body is parsed only after a 200, so a failed reply never reaches json::parse.
    if (ok(view)) {
      EXPECT_EQ(json::parse(view->body)[c.key], c.expected) << view->body;
    }
    // The program is killed before the next case starts.
    program->kill();
  }
}

// The built program starts on a stored file it cannot read: it keeps it
// beside itself, the start-up sweep leaves it and any kept before, the page
// is told once per view, and forget takes them all.
TEST(StoredFiles, AFileKeptAsideOutlivesTheSweepAndGoesWithForget) {
  TempDir dir;
  const fs::path data = dir / "data";
  // The file is valid JSON but not an object, so the program cannot use it as its state.
  write_file(data / "state.json", "[\"unreadable\"]");
  // An earlier kept file, with the same name pattern and an older stamp.
  write_file(data / "state.json.unreadable-2024-01-01 00.00.00", "kept before");
  // Debris of a cut-short write, which the start-up sweep removes.
  write_file(data / "state.json.tmp", "cut short");
  // --test-stamp fixes the stamp the kept file is named with, so the expected name below is known
  // in advance.
  std::unique_ptr<StartedProgram> program =
      testing::start_program(dir.path(), data, {}, {"--test-stamp", "2024-06-30 12.00.00"});
  const testing::PageAddress address = testing::read_address(*program);
  ASSERT_NE(address.port, 0) << "no banner";
  std::unique_ptr<httplib::Client> client = testing::page_client(address);
  httplib::Result view = client->Get("/api/state");
  ASSERT_TRUE(ok(view));
  // "notices" holds exactly one entry, naming the file kept in this start.
  EXPECT_EQ(json::parse(view->body)["notices"],
            json({"Trelm couldn't read the choices it had saved; the file was kept as "
                  "state.json.unreadable-2024-06-30 12.00.00"}));
  EXPECT_FALSE(fs::exists(data / "state.json.tmp")) << "the sweep ran";
  // The kept file still holds the bytes of the state it replaced.
  EXPECT_EQ(testing::read_file(data / "state.json.unreadable-2024-06-30 12.00.00"), "[\"unreadable\"]");
  // The sweep leaves a file kept by an earlier start.
  EXPECT_EQ(testing::read_file(data / "state.json.unreadable-2024-01-01 00.00.00"), "kept before");
  // Forget removes every kept file, old and new.
  ASSERT_TRUE(ok(client->Post("/api/forget", "{}", "application/json")));
  EXPECT_FALSE(fs::exists(data / "state.json.unreadable-2024-06-30 12.00.00"));
  EXPECT_FALSE(fs::exists(data / "state.json.unreadable-2024-01-01 00.00.00"));
  program->kill();
}

}  // namespace
}  // namespace trelm
