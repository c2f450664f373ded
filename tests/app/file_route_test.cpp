/*
 * Tests the /api/file route of a running app. It serves only the files named in the last report's
 * list, read from that report's stamped folder under the data folder, with a fixed type and
 * download headers. Each case starts the app through RunningApp, often makes a report through
 * /api/report, and compares replies with the files on disk. Unlisted, empty, traversing, absolute,
 * recased or NUL-ended names get one 404 body. A listed file that is missing, or reached through a
 * link, gets a second body. A stamp-less report counts as none, and a newer report replaces an
 * older one's files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/utf8_path.hpp"
#include "tests/app/app_fixture.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::reply_json;
using testing::RunningApp;
using testing::TempDir;
using testing::write_file;

// The options of every case: a fixed day, so that the reports are alike.
AppOptions on_a_fixed_day() {
  AppOptions options;
  options.test_as_of = "2024-06-30";
  return options;
}

TEST(FileRoute, FilesAreServedOnlyFromTheLastReportsList) {
  AppOptions options = on_a_fixed_day();
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  // Before any report exists there is no list, so a name every report writes is refused like any
  // unknown name.
  httplib::Result none = running.get("/api/file?name=report.md");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->status, 404);
  EXPECT_EQ(none->body, R"({"error":"no such file"})");

  json descriptor = reply_json(running.post("/api/report", "{}"));
  // The files sit in reports/<stamp> under the data folder, so a stamp "2020-01-01 00.00.00" gives
  // reports/2020-01-01 00.00.00.
  const fs::path folder = running.data_dir() / "reports" / descriptor["stamp"].get<std::string>();
  struct Served {
    std::string name;
    std::string content_type;
  };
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
    // The body must equal the bytes on disk, so the route may not rewrite or re-encode a report
    // file.
    EXPECT_EQ(reply->body, read_file(folder / s.name)) << s.name;
    EXPECT_EQ(reply->get_header_value("Content-Type"), s.content_type) << s.name;
    EXPECT_EQ(reply->get_header_value("Content-Disposition"), "attachment; filename=\"" + s.name + "\"") << s.name;
    EXPECT_EQ(reply->get_header_value("Cache-Control"), "no-store") << s.name;
  }
  // With the name given twice, the first value wins, as the disposition naming audit.json shows.
  httplib::Result twice = running.get("/api/file?name=audit.json&name=report.md");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->get_header_value("Content-Disposition"), "attachment; filename=\"audit.json\"");

  // Every way out of the list shares one reply: no parameter, an empty name, a relative climb
  // (plain and percent-encoded), the listed file's own absolute path, an outside absolute path, a
  // change of case and a trailing NUL.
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

  // A file that is listed but deleted is told apart from an unlisted one, and the message asks for
  // a new audit.
  fs::remove(folder / "audit.json");
  httplib::Result gone = running.get("/api/file?name=audit.json");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
  EXPECT_EQ(gone->body, R"({"error":"the file is gone: make the audit again"})");
}

TEST(FileRoute, AFileOfAnOlderReportIsNotServed) {
  AppOptions options = on_a_fixed_day();
  TempDir dir;
  // A hand-written state whose report has a 2020 stamp, with that folder's report.md holding
  // "old", so the route is shown to read the saved stamp on start.
  write_file(dir / "state.json", R"({"added": ["Slack"], "decisions": {"Slack": "include"},
    "report": {"files": [{"label": "x", "name": "report.md"}], "folder": "", "markdown": "", "stamp": "2020-01-01 00.00.00"}})");
  write_file(dir / "reports" / "2020-01-01 00.00.00" / "report.md", "old");
  options.data_dir = dir.path();
  RunningApp running(options);
  EXPECT_EQ(running.get("/api/file?name=report.md")->body, "old");
  const json descriptor = reply_json(running.post("/api/report", "{}"));
  ASSERT_TRUE(descriptor.contains("stamp")) << descriptor;
  httplib::Result reply = running.get("/api/file?name=report.md");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  // After a new report, the same name resolves in the new stamp's folder, whose report.md holds
  // the markdown the report reply carries.
  EXPECT_EQ(reply->body, descriptor["markdown"]);
}

// A hand-edited state whose report lists a file but has lost its stamp: it
// names no folder, so it is no report, and its files are none.
TEST(FileRoute, AReportWithoutItsStampIsNoReport) {
  AppOptions options = on_a_fixed_day();
  TempDir dir;
  write_file(dir / "state.json", R"({"report": {"files": [{"label": "x", "name": "report.md"}], "markdown": ""}})");
  options.data_dir = dir.path();
  RunningApp running(options);
  // The state view drops the stamp-less report to null, matching the route's refusal below.
  EXPECT_EQ(reply_json(running.get("/api/state"))["report"], nullptr);
  httplib::Result reply = running.get("/api/file?name=report.md");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 404);
  EXPECT_EQ(reply->body, R"({"error":"no such file"})");
}

// A link put into the data folder in place of a report's file, of its
// folder or of the folder of all reports: the route serves the files the
// report route wrote, never what a link names.
TEST(FileRoute, NothingIsServedThroughALink) {
  AppOptions options = on_a_fixed_day();
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  const std::string stamp = reply_json(running.post("/api/report", "{}"))["stamp"];
  const fs::path reports = running.data_dir() / "reports";
  TempDir other;
  const fs::path elsewhere = other.path();
  // The three targets mirror the data folder's layout, so each link below makes
  // reports/<stamp>/report.md resolve to "not the report".
  write_file(elsewhere / "secret.md", "not the report");
  write_file(elsewhere / "reports" / stamp / "report.md", "not the report");
  write_file(elsewhere / stamp / "report.md", "not the report");
  struct Case {
    fs::path replaced;  // set aside, and a link put in its place
    fs::path target;
  };
  const Case cases[] = {
      {reports / stamp / "report.md", elsewhere / "secret.md"},
      {reports / stamp, elsewhere / stamp},
      {reports, elsewhere / "reports"},
  };
  for (const Case& c : cases) {
    fs::path aside = c.replaced;
    aside += ".aside";
    // The real file or folder is renamed aside, not deleted, so it can be put back and served
    // again at the end of the case.
    fs::rename(c.replaced, aside);
    std::error_code no_links;
    fs::create_symlink(c.target, c.replaced, no_links);
    if (no_links) {
      fs::rename(aside, c.replaced);
      // Creating a link can fail on some systems. The original is restored first, and GTEST_SKIP
      // then leaves the test.
      GTEST_SKIP() << "no links here: " << no_links.message();
    }
    // Proves the link really leads to the other file, so the 404 below comes from the link check
    // and not from a broken path.
    ASSERT_EQ(read_file(reports / stamp / "report.md"), "not the report") << "the link names the other file";
    httplib::Result reply = running.get("/api/file?name=report.md");
    ASSERT_TRUE(reply) << c.replaced;
    EXPECT_EQ(reply->status, 404) << c.replaced;
    EXPECT_EQ(reply->body, R"({"error":"the file is gone: make the audit again"})") << c.replaced;
    // fs::remove deletes the link itself, not its target, and the restored file is served again,
    // so the refusal came from the link alone.
    fs::remove(c.replaced);
    fs::rename(aside, c.replaced);
    EXPECT_EQ(running.get("/api/file?name=report.md")->status, 200) << c.replaced;
  }
}

}  // namespace
}  // namespace trelm
