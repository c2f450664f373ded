/*
 * Checks the data-folder layer beneath the routes: atomic file writes, lenient JSON reading,
 * loading and saving state.json and detected.json, and moving unreadable stored files aside.
 * load_state fills AppData's state, detected and notices from the folder; save_state writes
 * state.json with an indent of one; save_documents writes both files as one change. Loading keeps
 * a member only when it has the type the routes expect, so the routes can use the loaded documents
 * without checking types again. A file that cannot be read at all is renamed to a copy carrying
 * the stamp passed to load_state, and a notice names that copy.
 */
#include "app/data_folder.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/request_body.hpp"
#include "common/ir_error.hpp"
#include "common/json_depth.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

namespace fs = std::filesystem;

// The stamp passed to load_state and to the running app; the names of kept unreadable copies end
// with it.
constexpr const char* kStamp = "2024-06-30 12.00.00";

// A missing file and a folder in the catalog's place both make start_app throw an IrError reading
// the path followed by ": cannot open". ADD_FAILURE lets the loop go on to the next path when no
// exception comes.
TEST(StartApp, ACatalogFileThatCannotBeOpenedStopsTheStart) {
  TempDir dir;
  for (const std::filesystem::path& catalog : {dir / "missing.json", dir.path()}) {
    AppOptions options = testing::options_in(dir / "data");
    options.catalog_path = catalog;
    App app(options);
    try {
      start_app(app);
      ADD_FAILURE() << "no exception for " << catalog;
    } catch (const IrError& error) {
      EXPECT_EQ(std::string(error.what()), catalog.string() + ": cannot open");
    }
  }
}

// 3 MiB of varied bytes, zeros included, shows the write is neither cut short nor stopped at a
// NUL. The missing parent folders are made, and the temporary file, the target's name plus ".tmp",
// is gone after the write.
TEST(WriteFileAtomic, WritesTheWholeContentAndCreatesFolders) {
  TempDir dir;
  std::filesystem::path target = dir / "a" / "b" / "state.json";
  std::string content(3 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  write_file_atomic(target, content);
  EXPECT_EQ(read_file(target), content);
  EXPECT_FALSE(std::filesystem::exists(dir / "a" / "b" / "state.json.tmp"));

  // Five bytes replace the 3 MiB content entirely, so the old file is replaced, not overwritten in
  // place.
  write_file_atomic(target, "new\r\n");
  EXPECT_EQ(read_file(target), "new\r\n") << "bytes, no line-end conversion";
}

// The temporary name is taken by a folder, so opening it fails with "<target>: cannot write". The
// target still holds "old", which shows the target is only ever replaced by the final rename.
TEST(WriteFileAtomic, AFailedWriteLeavesTheTargetAsItWas) {
  TempDir dir;
  std::filesystem::path target = dir / "state.json";
  write_file(target, "old");
  // A folder where the temporary file must go: it cannot be opened for writing.
  std::filesystem::create_directory(dir / "state.json.tmp");
  try {
    write_file_atomic(target, "new");
    FAIL() << "no exception";
  } catch (const IrError& error) {
    EXPECT_EQ(std::string(error.what()), target.string() + ": cannot write");
  }
  EXPECT_EQ(read_file(target), "old");
}

// These two failures come out as std::filesystem errors, not IrError. The parent cannot be created
// because a plain file stands in its path, and the rename cannot replace a non-empty folder. In
// the second case the folder's content survives and the temporary file has been removed.
TEST(WriteFileAtomic, FolderAndRenameFailuresAreFileSystemErrors) {
  TempDir dir;
  write_file(dir / "plain", "x");
  EXPECT_THROW(write_file_atomic(dir / "plain" / "state.json", "new"), std::filesystem::filesystem_error);

  // A non-empty folder in the target's place cannot be replaced by a rename.
  write_file(dir / "target" / "inside", "keep");
  EXPECT_THROW(write_file_atomic(dir / "target", "new"), std::filesystem::filesystem_error);
  EXPECT_EQ(read_file(dir / "target" / "inside"), "keep");
  EXPECT_FALSE(fs::exists(dir / "target.tmp")) << "the temporary file goes with the failed rename";
}

// read_json_or returns the parsed value only when the file holds exactly one JSON value, with
// whitespace around it allowed, and any type counts, even a bare number. An empty file, non-JSON,
// two values, a trailing comment, a cut-off object, a missing path and a folder all give the
// fallback.
TEST(ReadJsonOr, GivesTheDefaultForAnythingButOneJsonValue) {
  TempDir dir;
  const json fallback = {{"default", true}};
  struct Case {
    std::string content;
    json expected;
  };
  const Case cases[] = {
      {R"({"a": 1})", {{"a", 1}}},
      {" [1, 2] \n", json::array({1, 2})},
      {"42", 42},
      {"", fallback},
      {"not json", fallback},
      {"{} {}", fallback},
      {"{\"a\": 1} // comment", fallback},
      {"{\"a\": 1", fallback},
  };
  for (const Case& c : cases) {
    write_file(dir / "f.json", c.content);
    EXPECT_EQ(read_json_or(dir / "f.json", fallback), c.expected) << c.content;
  }
  EXPECT_EQ(read_json_or(dir / "missing.json", fallback), fallback);
  std::filesystem::create_directory(dir / "folder.json");
  EXPECT_EQ(read_json_or(dir / "folder.json", fallback), fallback);
}

TEST(State, LoadsWhatIsThereAndSavesWithAnIndentOfOne) {
  TempDir dir;
  AppData app;
  app.data_dir = dir.path();
  load_state(app, kStamp);
  EXPECT_EQ(app.state, json::object());
  EXPECT_EQ(app.detected, json::object());

  save_state(app);
  EXPECT_EQ(read_file(dir / "state.json"), "{}");

  app.state = {{"scanned", true}, {"decisions", {{"Caf\xC3\xA9", "include"}}}, {"added", {"Zoom"}}};
  save_state(app);
  EXPECT_EQ(read_file(dir / "state.json"),
            "{\n \"added\": [\n  \"Zoom\"\n ],\n \"decisions\": {\n  \"Caf\xC3\xA9\": \"include\"\n },\n \"scanned\": "
            "true\n}");

  // Loading again into the same AppData rereads state from disk (scanned is true). The detected
  // array loses its 1 because it is not an object.
  write_file(dir / "detected.json", R"({"detected": [1]})");
  load_state(app, kStamp);
  EXPECT_EQ(app.state["scanned"], true);
  EXPECT_EQ(app.detected, json::parse(R"({"detected": []})"));
}

// `depth` arrays, one inside the next, the innermost empty.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// kBodyDepthLimit counts every level, the outer one included: that many nested arrays read, and
// one more gives the fallback. An object around the arrays uses up one level. Brackets inside a
// string do not count, and a 200,000-level document is refused too.
TEST(ReadJsonOr, ADocumentNestedDeeperThanAnyRequestMayIsUnreadable) {
  TempDir dir;
  const json fallback = {{"default", true}};
  struct Case {
    std::string content;
    bool unreadable;
  };
  const Case cases[] = {
      {nested(kBodyDepthLimit), false},
      {nested(kBodyDepthLimit + 1), true},
      {R"({"a": )" + nested(kBodyDepthLimit - 1) + "}", false},
      {R"({"a": )" + nested(kBodyDepthLimit) + "}", true},
      {nested(200'000), true},
      {R"({"deep": ")" + std::string(1000, '[') + R"("})", false},
  };
  for (const Case& c : cases) {
    write_file(dir / "f.json", c.content);
    const json value = read_json_or(dir / "f.json", fallback);
    EXPECT_EQ(value == fallback, c.unreadable) << c.content.substr(0, 80);
  }
}

// Each stored file is loaded as the routes may trust it: a member of the
// wrong type is gone, and only that member.
TEST(State, LoadingDropsEachMemberOfTheWrongType) {
  // Each case pairs a stored document with what load_state keeps of it.
  struct Case {
    const char* state;
    const char* loaded;
  };
  // In state.json, telemetry must be an object with a boolean consent and a string install, and
  // scanned must be a boolean. Decisions keep only text values, and added keeps only its strings,
  // in order. A report is kept only with a files array and a stamp of the report form; it then
  // keeps its string members, and its file entries keep only their string members. Unknown members
  // such as "other" are left untouched.
  const Case state_cases[] = {
      {R"({"telemetry": {"consent": "yes", "install": "ab"}})", R"({"telemetry": {"install": "ab"}})"},
      {R"({"telemetry": {"consent": true, "install": 5}})", R"({"telemetry": {"consent": true}})"},
      {R"({"telemetry": "yes", "scanned": true})", R"({"scanned": true})"},
      {R"({"decisions": [], "scanned": "yes"})", "{}"},
      {R"({"decisions": {"Slack": "include", "Zoom": 1, "Notion": null}})", R"({"decisions": {"Slack": "include"}})"},
      {R"({"added": {"x": 1}})", "{}"},
      {R"({"added": [1, "Slack", null, ["Zoom"], "Zoom"]})", R"({"added": ["Slack", "Zoom"]})"},
      {R"({"report": 5})", "{}"},
      {R"({"report": {"files": [1, {"label": 2, "name": "report.md"}], "folder": [], "markdown": {},
          "stamp": "2024-06-30 12.00.00"}})",
       R"({"report": {"files": [{"name": "report.md"}], "stamp": "2024-06-30 12.00.00"}})"},
      {R"({"report": {"files": [], "stamp": "2024-06-30 12.00.00"}})",
       R"({"report": {"files": [], "stamp": "2024-06-30 12.00.00"}})"},
      // A report without its files or without a stamp of the report form is
      // no report at all, and only the report goes.
      {R"({"report": {"files": 3, "stamp": "2024-06-30 12.00.00"}})", "{}"},
      {R"({"report": {"stamp": "2024-06-30 12.00.00", "markdown": "# Report\n"}, "scanned": true})",
       R"({"scanned": true})"},
      {R"({"report": {"files": [{"label": "x", "name": "report.md"}]}})", "{}"},
      {R"({"report": {"files": [1, {"label": 2, "name": "report.md"}], "folder": [], "markdown": {}, "stamp": 7}})",
       "{}"},
      {R"({"report": {"files": [{"label": "x", "name": "passwd"}], "stamp": "../../../../etc"}})", "{}"},
      {R"({"report": {"files": [], "stamp": "2024-06-30"}})", "{}"},
      {R"({"report": {}})", "{}"},
      {R"({"scanned": 1, "other": {"kept": [1]}})", R"({"other": {"kept": [1]}})"},
  };
  // In detected.json, top-level members of the wrong type vanish; window_days "90" goes because it
  // is text. Array entries that are not objects are dropped. Inside an entry each wrongly typed
  // member goes, leaving {} when none is right: browser must be an object, installed an array, and
  // hosts keeps only strings.
  const Case detection_cases[] = {
      {R"({"detected": {}, "sessions": "x", "sources": "x"})", "{}"},
      {R"({"about": 1, "as_of": 2, "window_days": "90", "unmatched_visits": "3"})", "{}"},
      {R"({"detected": [7, {"vendor": 7, "used": "yes"}, {"vendor": "Slack", "installed": "Slack"}]})",
       R"({"detected": [{}, {"vendor": "Slack"}]})"},
      {R"({"detected": [{"vendor": "Slack", "browser": "Chrome"}]})", R"({"detected": [{"vendor": "Slack"}]})"},
      {R"({"detected": [{"browser": {"visits": "3", "website_visits": 1, "hosts": [1, "a.slack.com"], "days": []}}]})",
       R"({"detected": [{"browser": {"website_visits": 1, "hosts": ["a.slack.com"]}}]})"},
      {R"({"detected": [{"category": 1, "path": [], "path_why": {}, "evidence": 2, "added": "no"}]})",
       R"({"detected": [{}]})"},
      {R"({"sources": [1, {"browser": 2, "error": "locked", "kind": null, "matched": "3", "visits_read": 4,)"
       R"( "reason": 5}]})",
       R"({"sources": [{"error": "locked", "visits_read": 4}]})"},
      {R"({"sessions": [5, {"vendor": 1, "start": 3, "end": [], "seconds": "9", "visits": "x", "browser": 2}]})",
       R"({"sessions": [{}]})"},
  };
  TempDir dir;
  AppData app;
  app.data_dir = dir.path();
  for (const Case& c : state_cases) {
    write_file(dir / "state.json", c.state);
    load_state(app, kStamp);
    EXPECT_EQ(app.state, json::parse(c.loaded)) << c.state;
  }
  // Removed so that the detection cases load with no state file beside them.
  std::filesystem::remove(dir / "state.json");
  for (const Case& c : detection_cases) {
    write_file(dir / "detected.json", c.state);
    load_state(app, kStamp);
    EXPECT_EQ(app.detected, json::parse(c.loaded)) << c.state;
  }
}

// Files the program wrote, with every member it writes, come back whole,
// and are saved again byte for byte.
TEST(State, LoadingKeepsAValidDocumentAsItIs) {
  // A state with every member the program writes, a non-ASCII name among them.
  const json state = json::parse(R"({
    "added": ["Slack", "Caf\u00e9"],
    "decisions": {"Slack": "include", "Zoom": "exclude", "Caf\u00e9": "personal"},
    "report": {"files": [{"label": "Your report", "name": "report.md"}], "folder": "/data/reports/2024-06-30 12.00.00",
               "markdown": "# Report\n", "stamp": "2024-06-30 12.00.00"},
    "scanned": true,
    "telemetry": {"consent": true, "install": "0123456789abcdef0123456789abcdef"}})");
  const json detected = json::parse(R"({
    "about": "Software found on this computer", "as_of": "2024-06-30", "window_days": 90, "unmatched_visits": 3,
    "sources": [{"kind": "browser history", "browser": "Chrome", "profile": "Default", "visits_read": 4, "matched": 2},
                {"kind": "browser history", "browser": "Edge", "error": "locked", "reason": "locked by the browser"},
                {"kind": "installed apps", "apps_read": 7, "matched": 1}],
    "detected": [{"vendor": "Slack", "category": "chat", "path": "keep", "path_why": "why", "used": true,
                  "browser": {"visits": 2, "website_visits": 1, "app_hosts_known": true, "browsers": ["Chrome"],
                              "days": 1, "first_seen": "2024-06-29", "last_seen": "2024-06-29", "seconds": 900,
                              "hosts": ["app.slack.com"]},
                  "installed": ["Slack"], "evidence": "2 visits"}],
    "sessions": [{"vendor": "Slack", "start": "2024-06-29T12:00:00Z", "end": "2024-06-29T12:15:00Z", "seconds": 900,
                  "visits": 2, "browser": "Chrome"}]})");
  // The state goes through save_state, and detected.json is written directly with dump(1). A fresh
  // AppData then loads both unchanged, and saving again gives state.json byte for byte, so loading
  // adds, drops and reorders nothing in valid files.
  TempDir dir;
  AppData app;
  app.data_dir = dir.path();
  app.state = state;
  save_state(app);
  const std::string state_text = read_file(dir / "state.json");
  write_file(dir / "detected.json", detected.dump(1));
  app = AppData();
  app.data_dir = dir.path();
  load_state(app, kStamp);
  EXPECT_EQ(app.state, state);
  EXPECT_EQ(app.detected, detected);
  save_state(app);
  EXPECT_EQ(read_file(dir / "state.json"), state_text);
}

// is_report_stamp checks the shape alone: four digits, dash, two, dash, two, a space, then two
// digits, dot, two, dot, two, 19 characters in all. Digits are not range-checked, so 9999-99-99
// 99.99.99 passes. A wrong length, other separators, a letter, a path and a NUL inside the string
// all fail; the last is built with an explicit size so the NUL stays in.
TEST(ReportStamp, OnlyTheReportRoutesFormIsAStamp) {
  const std::string stamps[] = {"2024-06-30 12.00.00", "0000-00-00 00.00.00", "9999-99-99 99.99.99"};
  for (const std::string& stamp : stamps) EXPECT_TRUE(is_report_stamp(stamp)) << stamp;
  const std::string refused[] = {
      "",
      "../../../../etc",
      "2024-06-30 12.00.0",
      "2024-06-30 12.00.000",
      "2024-06-30T12.00.00",
      "2024-06-30 12:00:00",
      "2024-06-30 12.00/00",
      "../../-30 12.00.00",
      "2024-06-30 12.00.0a",
      std::string("2024-06-30 12.00.0\0", 19),
  };
  for (const std::string& stamp : refused) EXPECT_FALSE(is_report_stamp(stamp)) << stamp;
}

// When the data folder has been deleted between saves, save_state makes it again, not just the
// file.
TEST(State, SavingRecreatesADeletedDataFolder) {
  TempDir dir;
  AppData app;
  app.data_dir = dir / "data";
  app.state = {{"scanned", true}};
  save_state(app);
  std::filesystem::remove_all(app.data_dir);
  save_state(app);
  EXPECT_EQ(read_file(app.data_dir / "state.json"), "{\n \"scanned\": true\n}");
}

// An invalid state.json read at start-up counts as empty and is moved aside under
// options.test_stamp. The save that /api/add makes then writes a new state.json without touching
// the kept copy.
TEST(State, StartUpNeverRewritesAnInvalidStateFile) {
  TempDir dir;
  write_file(dir / "state.json", "{ not json");
  write_file(dir / "detected.json", "");
  AppOptions options = testing::options_in(dir.path());
  options.test_stamp = kStamp;
  {
    testing::RunningApp running(options);
    EXPECT_EQ(running.app().data.state, json::object());
    EXPECT_EQ(running.app().data.detected, json::object());
    ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  }
  // Read after the app's scope has ended.
  EXPECT_EQ(read_file(dir / "state.json.unreadable-2024-06-30 12.00.00"), "{ not json");
  EXPECT_EQ(testing::saved_state(dir.path())["added"], json::array({"Slack"}));
  // An empty detected.json reads as empty yet stays where it is, under its own name.
  EXPECT_EQ(read_file(dir / "detected.json"), "") << "an empty file holds nothing to keep aside";
}

// Each shape of a stored file that cannot be read as an object: it reads as
// empty, and it is moved aside whole, under a name no save ever writes, with
// one sentence for the page.
TEST(State, AStoredFileThatCannotBeReadIsKeptAsideAndReadAsEmpty) {
  // The cases cover bytes that are not UTF-8, numbers outside a double's range, nesting past
  // kJsonDepthLimit, broken JSON, and any top-level value that is not an object, including only
  // blanks. Each applies to either file.
  struct Case {
    const char* about;
    const char* file;
    std::string content;
  };
  const Case cases[] = {
      {"a byte that is not UTF-8", "state.json", "{\"added\": [\"Caf\xE9\"]}"},
      {"a number past a double's range", "state.json", R"({"added": ["Slack"], "scanned": 1e400})"},
      {"nesting past the depth limit", "state.json", "{\"added\": " + nested(kJsonDepthLimit + 1) + "}"},
      {"not JSON", "state.json", "{\"added\": [\"Slack\""},
      {"an array", "state.json", R"(["Slack"])"},
      {"a text", "state.json", R"("Slack")"},
      {"a number", "state.json", "42"},
      {"null", "state.json", "null"},
      {"blanks only", "state.json", " \n"},
      {"a scan that is an array", "detected.json", R"([{"vendor": "Slack"}])"},
      {"a scan that is a text", "detected.json", R"("Slack")"},
      {"a scan that is a number", "detected.json", "5"},
      {"a scan that is not JSON", "detected.json", R"({"detected": [)"},
      {"a scan with a byte that is not UTF-8", "detected.json", "{\"about\": \"\xFF\"}"},
      {"a scan with a number past a double's range", "detected.json", R"({"window_days": -1e400})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    TempDir dir;
    write_file(dir / c.file, c.content);
    AppData app;
    app.data_dir = dir.path();
    // Both documents start non-empty, so the check shows that both are reset even when only one
    // file is bad.
    app.state = {{"scanned", true}};
    app.detected = {{"detected", json::array()}};
    load_state(app, kStamp);
    EXPECT_EQ(app.state, json::object());
    EXPECT_EQ(app.detected, json::object());
    const std::string kept = std::string(c.file) + ".unreadable-2024-06-30 12.00.00";
    EXPECT_FALSE(fs::exists(dir / c.file));
    EXPECT_EQ(read_file(dir / kept), c.content);
    const std::string said = std::string(c.file) == "state.json"
                                 ? "Trelm couldn't read the choices it had saved; the file was kept as "
                                 : "Trelm couldn't read its last scan; the file was kept as ";
    // The notices hold exactly one sentence, which names the kept copy.
    EXPECT_EQ(app.notices, std::vector<std::string>{said + kept});
  }
}

// An object, even one with wrongly typed members, and an empty file both count as readable:
// nothing moves and no notice is added. load_state also clears the notices left from before.
TEST(State, WhatCanBeReadIsNeitherMovedNorToldOf) {
  struct Case {
    const char* about;
    std::string state;
  };
  const Case cases[] = {
      {"an object", R"({"added": ["Slack"]})"},
      {"members of the wrong type", R"({"added": 5, "report": []})"},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    TempDir dir;
    write_file(dir / "state.json", c.state);
    write_file(dir / "detected.json", c.state);
    AppData app;
    app.data_dir = dir.path();
    app.notices = {"from before"};
    load_state(app, kStamp);
    EXPECT_EQ(app.notices, std::vector<std::string>{});
    EXPECT_EQ(read_file(dir / "state.json"), c.state);
    EXPECT_EQ(read_file(dir / "detected.json"), c.state);
    EXPECT_EQ(testing::entries_under(dir.path()), (std::set<std::string>{"detected.json", "state.json"}));
  }
  TempDir dir;
  AppData app;
  app.data_dir = dir.path();
  // A folder in state.json's place is left as it is, and no notice is added.
  fs::create_directories(dir / "state.json" / "inside");
  load_state(app, kStamp);
  EXPECT_EQ(app.notices, std::vector<std::string>{}) << "a folder is no file of the program's";
  EXPECT_TRUE(fs::is_directory(dir / "state.json" / "inside"));
}

// A second file kept in the same second takes the next free name: none is
// ever replaced.
TEST(State, AKeptFileNeverReplacesAnother) {
  // Three unreadable files kept under the same stamp get the plain name, then "-2", then "-3".
  // Each file holds its expected copy name, so a mix-up would show in the contents checked at the
  // end.
  TempDir dir;
  AppData app;
  app.data_dir = dir.path();
  const std::string first = "state.json.unreadable-2024-06-30 12.00.00";
  const std::string names[] = {first, first + "-2", first + "-3"};
  for (const std::string& name : names) {
    write_file(dir / "state.json", "[\"" + name + "\"]");
    load_state(app, kStamp);
    EXPECT_EQ(app.notices.at(0), "Trelm couldn't read the choices it had saved; the file was kept as " + name);
  }
  for (const std::string& name : names) EXPECT_EQ(read_file(dir / name), "[\"" + name + "\"]");
}

// A name counts as a kept copy only when it is "state.json" or "detected.json" followed by
// ".unreadable-" and anything, even nothing. A bare ".unreadable", a ".tmp" file, another file
// name and a prefix before the name are refused.
TEST(State, OnlyAKeptFilesNameIsOne) {
  const std::pair<const char*, bool> cases[] = {
      {"state.json.unreadable-2024-06-30 12.00.00", true},
      {"detected.json.unreadable-2024-06-30 12.00.00-2", true},
      {"state.json.unreadable-", true},
      {"state.json", false},
      {"state.json.tmp", false},
      {"state.json.unreadable", false},
      {"notes.json.unreadable-2024-06-30 12.00.00", false},
      {"xstate.json.unreadable-2024-06-30 12.00.00", false},
  };
  for (const auto& [name, kept] : cases) EXPECT_EQ(is_unreadable_copy_name(name), kept) << name;
}

// The scan's two documents, written as one change: a failure at any step
// leaves both files as they were, and no temporary file behind.
TEST(SaveDocuments, BothFilesChangeOrNeither) {
  // Each case puts a non-empty folder at one name the save uses. Either a temporary file cannot be
  // opened there, or a rename cannot replace the target. save_documents must throw, and the folder
  // listing and both files' contents must stay as before, so no temporary file remains either.
  struct Case {
    const char* about;
    const char* blocked;  // a folder, not empty, at this name
    bool had_state;
  };
  const Case cases[] = {
      {"the scan's document cannot be written", "detected.json.tmp", true},
      {"the state cannot be written", "state.json.tmp", true},
      {"the state cannot take its place", "state.json", false},
      {"the scan's document cannot take its place", "detected.json", true},
      {"the scan's document cannot take its place, and there was no state", "detected.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    TempDir dir;
    if (c.had_state) write_file(dir / "state.json", "{\"scanned\": false}");
    if (std::string(c.blocked) != "detected.json") write_file(dir / "detected.json", "{}");
    write_file(dir / c.blocked / "inside", "a folder");
    const std::set<std::string> before = testing::entries_under(dir.path());
    const std::string state_before = c.had_state ? read_file(dir / "state.json") : "";
    EXPECT_ANY_THROW(save_documents(dir.path(), {{"scanned", true}}, std::string_view("{\"detected\": []}")));
    EXPECT_EQ(testing::entries_under(dir.path()), before);
    if (c.had_state) {
      EXPECT_EQ(read_file(dir / "state.json"), state_before);
    }
    if (std::string(c.blocked) != "detected.json") {
      EXPECT_EQ(read_file(dir / "detected.json"), "{}");
    }
  }
  // With nothing in the way, state.json gets the indent-of-one form and detected.json the given
  // text unchanged, and only those two files are in the folder.
  TempDir dir;
  save_documents(dir.path(), {{"scanned", true}}, std::string_view("{\"detected\": []}"));
  EXPECT_EQ(read_file(dir / "state.json"), "{\n \"scanned\": true\n}");
  EXPECT_EQ(read_file(dir / "detected.json"), "{\"detected\": []}");
  EXPECT_EQ(testing::entries_under(dir.path()), (std::set<std::string>{"detected.json", "state.json"}));
}

}  // namespace
}  // namespace trelm
