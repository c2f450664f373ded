/*
 * Drives the running app over HTTP to check the report endpoint and the file endpoint that serves
 * what it wrote. A report is refused while no tool is included; otherwise it writes four files
 * into a folder named by its stamp under reports, and keeps a descriptor in memory and in the
 * saved state. A write that fails mid-report leaves neither a new folder nor a changed descriptor.
 * Files are served only by names in the latest descriptor's list. Some tests seed state.json in a
 * TempDir so the app starts from a given saved report or telemetry consent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <map>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "app/data_folder.hpp"
#include "common/utf8_path.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/history_fixture.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using testing::read_file;
using testing::reply_json;
using testing::RunningApp;
using testing::saved_state;
using testing::TempDir;
using testing::write_file;

// Builds the body /api/decide takes, so each test names a vendor and a decision without writing
// the JSON by hand.
std::string decide(const std::string& vendor, const std::string& decision) {
  return json({{"vendor", vendor}, {"decision", decision}}).dump();
}

// directory_iterator gives entries in no set order, so the names are sorted before they are
// compared with a fixed vector.
std::vector<std::string> file_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Report : public ::testing::Test {
 protected:
  // Every test in this fixture audits as of the same fixed test_as_of date.
  Report() { options.test_as_of = "2024-06-30"; }
  AppOptions options;
};

// One tool is excluded and the other marked personal, so none is included. The report is refused
// with 400, and the reports folder is never created.
TEST_F(Report, NeedsAnIncludedTool) {
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  ASSERT_EQ(running.post("/api/decide", decide("Slack", "exclude"))->status, 200);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Zoom"})")->status, 200);
  ASSERT_EQ(running.post("/api/decide", decide("Zoom", "personal"))->status, 200);
  // The body is an empty JSON object: the report is built from what the earlier calls stored, not
  // from the request.
  httplib::Result reply = running.post("/api/report", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);
  EXPECT_EQ(reply->body, R"({"error":"include at least one tool"})");
  EXPECT_FALSE(fs::exists(running.data_dir() / "reports"));
}

// Tools that were only added, with no decision, are enough for a report. With no statement
// uploaded, the applications log holds no rows.
TEST_F(Report, AddedToolsAloneMakeAReportWithAnEmptyLog) {
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "slack"})")->status, 200);
  ASSERT_EQ(running.post("/api/add", R"({"name": "My Own Tool"})")->status, 200);
  httplib::Result reply = running.post("/api/report", "{}");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  json descriptor = json::parse(reply->body);
  // The stamp names the report's folder under reports. The descriptor also gives that folder's
  // full path in UTF-8, the files in display order, and the text of report.md.
  const std::string stamp = descriptor["stamp"];
  const fs::path folder = running.data_dir() / "reports" / stamp;
  EXPECT_EQ(descriptor["folder"], path_utf8(folder));
  EXPECT_EQ(descriptor["files"], json::parse(R"json([
    {"label": "Your report", "name": "report.md"},
    {"label": "The brief for your AI", "name": "brief-for-your-ai.md"},
    {"label": "The applications log", "name": "applications-log.csv"},
    {"label": "Everything, as data (JSON)", "name": "audit.json"}])json"));
  EXPECT_EQ(descriptor["markdown"], read_file(folder / "report.md"));
  EXPECT_EQ(file_names(folder),
            std::vector<std::string>({"applications-log.csv", "audit.json", "brief-for-your-ai.md", "report.md"}));
  // The first newline being the last character means the CSV has exactly one line, its header.
  EXPECT_EQ(read_file(folder / "applications-log.csv").find('\n'), read_file(folder / "applications-log.csv").size() - 1)
      << "the header alone";
  ordered_json audit = ordered_json::parse(read_file(folder / "audit.json"));
  EXPECT_EQ(audit["logs"], ordered_json::parse(R"({"apps": {"file": "applications-log.csv", "rows": 0}})"));
  // The file must equal ordered_json's dump with an indent of one, so its keys stay in the order
  // the app wrote them rather than sorted.
  EXPECT_EQ(read_file(folder / "audit.json"), audit.dump(1)) << "indent of one, the document's own order";
  // The same descriptor is held in memory and in the saved state, so the file endpoint can go on
  // serving this report.
  EXPECT_EQ(running.app().data.state["report"], descriptor);
  EXPECT_EQ(saved_state(running.data_dir())["report"], descriptor);
}

TEST_F(Report, AFailedWriteLeavesNoFileOfTheNewAuditAndThePreviousReport) {
#ifdef _WIN32
  GTEST_SKIP() << "the failure is made with a POSIX bound on the size of written files";
#else
  // The first report is kept byte for byte, so that after the failed one its folder and files can
  // be shown untouched.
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
  // Stamps have one-second resolution, so the test waits for the next wall-clock second; the
  // second audit then gets a new folder and does not reuse the first.
  std::time_t now = std::time(nullptr);
  while (std::time(nullptr) == now) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit bounded = before;
  // Files may grow only to one byte past report.md's length. For example, with a 900-byte
  // report.md the bound is 901 bytes: the new report.md, the same as the first, fits, while the
  // brief, checked above to be longer, cannot be written.
  bounded.rlim_cur = first_files["report.md"].size() + 1;
  // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write fails with an error the app can report instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &bounded);
  // The bound covers the whole process, so it is lifted and the signal restored right after this
  // one request, before the checks read any files.
  httplib::Result failed = running.post("/api/report", "{}");
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);

  ASSERT_TRUE(failed);
  ASSERT_EQ(failed->status, 500) << failed->body;
  EXPECT_NE(json::parse(failed->body)["error"].get<std::string>().find("brief-for-your-ai.md: cannot write"),
            std::string::npos)
      << failed->body;
  // The state still gives the first descriptor, so the failure did not replace the report the user
  // already had.
  EXPECT_EQ(reply_json(running.get("/api/state"))["report"], first);
  std::vector<fs::path> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(running.data_dir() / "reports")) {
    folders.push_back(entry.path());
  }
  // The folder the failed audit began, which held its report.md, is gone.
  EXPECT_EQ(folders, std::vector<fs::path>{first_folder}) << "nothing of the failed audit is left";
  for (const auto& [name, content] : first_files) EXPECT_EQ(read_file(first_folder / name), content) << name;
#endif
}

// Before any report even a valid name gets 404. After one, each listed file is served as a
// download with its own content type and no-store.
TEST_F(Report, FilesAreServedOnlyFromTheLastReportsList) {
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  httplib::Result none = running.get("/api/file?name=report.md");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(none->body, R"({"error":"no such file"})");

  json descriptor = reply_json(running.post("/api/report", "{}"));
  const fs::path folder = running.data_dir() / "reports" / descriptor["stamp"].get<std::string>();
  struct Served {
    std::string name;
    std::string content_type;
  };
  // Each file type has its own charset-tagged content type, and every file is served with the same
  // attachment and no-store headers.
  const Served served[] = {
      {"report.md", "text/markdown; charset=utf-8"},
      {"brief-for-your-ai.md", "text/markdown; charset=utf-8"},
      {"applications-log.csv", "text/csv; charset=utf-8"},
      {"audit.json", "application/json; charset=utf-8"},
  };
  for (const Served& s : served) {
    httplib::Result reply = running.get("/api/file?name=" + s.name);
    ASSERT_TRUE(reply) << s.name;
    EXPECT_EQ(reply->status, 200) << s.name;
    EXPECT_EQ(reply->body, read_file(folder / s.name)) << s.name;
    EXPECT_EQ(reply->get_header_value("Content-Type"), s.content_type) << s.name;
    EXPECT_EQ(reply->get_header_value("Content-Disposition"), "attachment; filename=\"" + s.name + "\"") << s.name;
    EXPECT_EQ(reply->get_header_value("Cache-Control"), "no-store") << s.name;
  }
  // With the name parameter repeated, the first value is the one served.
  httplib::Result twice = running.get("/api/file?name=audit.json&name=report.md");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->get_header_value("Content-Disposition"), "attachment; filename=\"audit.json\"");

  // A name is served only if it matches an entry of the list exactly. Path traversal, plain or
  // encoded, full paths, another case, a trailing encoded NUL, and an empty or missing name all
  // get the same 404.
  const std::string refused[] = {
      "/api/file",
      "/api/file?name=",
      "/api/file?name=../state.json",
      "/api/file?name=..%2Fstate.json",
      "/api/file?name=" + path_utf8(folder / "report.md"),
      "/api/file?name=%2Fetc%2Fpasswd",
      "/api/file?name=REPORT.md",
      "/api/file?name=report.md%00",
  };
  for (const std::string& path : refused) {
    httplib::Result reply = running.get(path);
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 404) << path;
    EXPECT_EQ(reply->body, R"({"error":"no such file"})") << path;
  }

  // A listed name whose file has been deleted gets a different 404 body, which tells the user to
  // make the audit again.
  fs::remove(folder / "audit.json");
  httplib::Result gone = running.get("/api/file?name=audit.json");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(gone->body, R"({"error":"the file is gone: make the audit again"})");
}

// The seeded state lists old.md for an older stamped report. It is served until a new report
// replaces the list; after that it gets 404 even though its file is still on disk.
TEST_F(Report, ANameOfAnOlderReportIsRefused) {
  TempDir dir;
  write_file(dir / "state.json", R"({"added": ["Slack"], "decisions": {"Slack": "include"},
    "report": {"files": [{"label": "x", "name": "old.md"}], "folder": "", "markdown": "", "stamp": "2020-01-01 00.00.00"}})");
  write_file(dir / "reports" / "2020-01-01 00.00.00" / "old.md", "old");
  options.data_dir = dir.path();
  RunningApp running(options);
  EXPECT_EQ(running.get("/api/file?name=old.md")->status, 200);
  ASSERT_EQ(running.post("/api/report", "{}")->status, 200);
  httplib::Result reply = running.get("/api/file?name=old.md");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body, R"({"error":"no such file"})");
}

// A hand-edited state whose report lists a file but has lost its stamp.
TEST_F(Report, AListedFileOfAReportWithoutItsStampIsGone) {
  // With no stamp there is no folder to look in, so the listed name gets the gone message rather
  // than no such file.
  TempDir dir;
  write_file(dir / "state.json", R"({"report": {"files": [{"label": "x", "name": "report.md"}], "markdown": ""}})");
  options.data_dir = dir.path();
  RunningApp running(options);
  httplib::Result reply = running.get("/api/file?name=report.md");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body, R"({"error":"the file is gone: make the audit again"})");
}

// Five tools are added, and My Own Tool is the one counted as unknown. Zoom is excluded and Notion
// marked personal, leaving three included. The statement's rows name Slack and Discord, which come
// back as the event's vendors.
TEST_F(Report, TheUsageEventCountsTheDecisionsAndThePlan) {
  TempDir dir;
  write_file(dir / "state.json", R"({"telemetry": {"consent": true, "install": "0123456789abcdef0123456789abcdef"}})");
  options.data_dir = dir.path();
  // Consent is already given in the seeded state and a telemetry endpoint is set, so the report
  // queues a usage event that the outbox shows.
  options.telemetry = "https://t.example/v1/events";
  RunningApp running(options);
  for (const char* name : {"Slack", "Discord", "My Own Tool", "Zoom", "Notion"}) {
    ASSERT_EQ(running.post("/api/add", json({{"name", name}}).dump())->status, 200) << name;
  }
  ASSERT_EQ(running.post("/api/decide", decide("Zoom", "exclude"))->status, 200);
  ASSERT_EQ(running.post("/api/decide", decide("Notion", "personal"))->status, 200);
  ASSERT_EQ(running.post("/api/statement?name=card.csv",
                         "Date,Description,Amount\n2024-06-01,SLACK T12345,-8.75\n2024-06-02,DISCORD NITRO,-9.99\n",
                         "text/csv")
                ->status,
            200);
  const json report = reply_json(running.post("/api/report", "{}"));
  ASSERT_TRUE(report.contains("stamp")) << report;

  // The plan's counts are read from the audit the report wrote.
  const json audit = json::parse(read_file(dir / "reports" / report["stamp"].get<std::string>() / "audit.json"));
  std::map<std::string, long long> kinds;
  // The plan's kinds and its number of stages depend on planning logic outside this test, so they
  // are counted from the written audit rather than fixed here.
  for (const json& decision : audit["decisions"]) ++kinds[decision["decision"].get<std::string>()];
  ASSERT_FALSE(kinds.empty()) << audit["decisions"];
  ASSERT_FALSE(audit["stages"].empty());
  const json expected = {{"added_known", 4},
                         {"added_unknown", 1},
                         {"build", kinds["build"]},
                         {"cancel", kinds["cancel"]},
                         {"consolidate", kinds["consolidate"]},
                         {"included", 3},
                         {"keep", kinds["keep"]},
                         {"personal", 1},
                         {"skipped", 1},
                         {"stages", audit["stages"].size()},
                         {"statement", true},
                         {"vendors", {"Slack", "Discord"}}};
  json found;
  // If more than one report event was queued, the last one is the one compared.
  for (const json& event : testing::outbox_events(running)) {
    if (event["event"] == "report") found = event["data"];
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace trelm
