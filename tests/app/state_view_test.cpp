/*
 * Exercises GET /api/state and the state_view builder behind it against a small catalog, checking
 * the exact empty view, notices for stored files that could not be read, histories the last scan
 * could not read, the merged list of detected and added tools with their decisions, and the
 * summaries of the statements folder. Statement summaries are kept by name, size and modification
 * time and read outside the app's mutex; tests swap the reader through statement_counts.read_with
 * and use held_elsewhere to check the lock. The last tests compare each reply with a view built
 * afresh under the lock after every kind of change.
 */
#include "app/state_view.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/system_name.hpp"
#include "discover/statement_charges.hpp"
#include "tests/app/app_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::reply_json;
using testing::RunningApp;
using testing::TempDir;
using testing::write_file;

// Gives a category with a path and a why, one with only a path, one with neither, and a vendor
// whose category is absent from the map, so the view's fallbacks for each show up.
const char* const kCatalog = R"({
  "categories": {"chat": {"path": "keep", "why": "w"}, "crm": {"path": "build"}, "odd": {}},
  "vendors": [
    {"vendor": "Slack", "category": "chat", "domains": ["slack.com"]},
    {"vendor": "HubSpot", "category": "crm", "domains": ["hubspot.com"]},
    {"vendor": "Oddity", "category": "odd", "domains": ["odd.example"]},
    {"vendor": "Lost", "category": "nowhere", "domains": ["lost.example"]}
  ]})";

class StateView : public ::testing::Test {
 protected:
  // Every test starts from the catalog above, stored under the temporary folder.
  StateView() : options(testing::options_with_catalog(dir.path(), kCatalog)) {}
  TempDir dir;
  AppOptions options;
};

TEST_F(StateView, AFreshFolderGivesAnEmptyView) {
  RunningApp running(options);
  httplib::Result reply = running.get("/api/state");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "application/json");
  // The keys come in name order, while the catalog keeps the vendors' file order rather than
  // sorting them; telemetry_off is true because no telemetry address was set.
  EXPECT_EQ(reply->body, R"({"catalog":["Slack","HubSpot","Oddity","Lost"],"no_history":false,"notices":[],"os":")" +
                             std::string(operating_system()) +
                             R"(","report":null,"scanned":false,"statements":[],)"
                             R"("telemetry":null,"telemetry_off":true,"tools":[],"unread_history":[]})");
}

// A stored file that could not be read is told of in every view of the run,
// for the page to show once, and every route works on the empty state it
// reads as.
TEST_F(StateView, NamesTheStoredFilesKeptAsideAndEveryRouteWorks) {
  struct Case {
    const char* about;
    std::string state;
    std::string detected;
    std::vector<std::string> notices;
  };
  const std::string choices = "Trelm couldn't read the choices it had saved; the file was kept as ";
  const std::string scan = "Trelm couldn't read its last scan; the file was kept as ";
  // Each unreadable file is kept aside under its name with an unreadable suffix and the run's
  // stamp; when both are unreadable, the state's notice comes before the scan's.
  const Case cases[] = {
      {"a state that is an array", "[1]", "", {choices + "state.json.unreadable-2024-06-30 12.00.00"}},
      {"a state that is a text", "\"x\"", "", {choices + "state.json.unreadable-2024-06-30 12.00.00"}},
      {"a state with a byte that is not UTF-8",
       "{\"added\": [\"\xC3\"]}",
       "",
       {choices + "state.json.unreadable-2024-06-30 12.00.00"}},
      {"a state with a number past a double's range",
       R"({"scanned": 1e400})",
       "",
       {choices + "state.json.unreadable-2024-06-30 12.00.00"}},
      {"a state nested too deep",
       std::string(100, '[') + std::string(100, ']'),
       "",
       {choices + "state.json.unreadable-2024-06-30 12.00.00"}},
      {"a scan that is an array", "", "[]", {scan + "detected.json.unreadable-2024-06-30 12.00.00"}},
      {"a scan that is a number", "", "5", {scan + "detected.json.unreadable-2024-06-30 12.00.00"}},
      {"both",
       "42",
       "\"x\"",
       {choices + "state.json.unreadable-2024-06-30 12.00.00", scan + "detected.json.unreadable-2024-06-30 12.00.00"}},
      {"neither", R"({"added": ["Slack"]})", R"({"detected": []})", {}},
  };
  // A fixed stamp makes the kept files' names, and so the notice texts, predictable.
  options.test_stamp = "2024-06-30 12.00.00";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about);
    // The whole data folder is removed first, so kept files from an earlier case cannot add
    // notices.
    std::filesystem::remove_all(dir / "data");
    if (!c.state.empty()) write_file(dir / "data" / "state.json", c.state);
    if (!c.detected.empty()) write_file(dir / "data" / "detected.json", c.detected);
    RunningApp running(options);
    httplib::Result view = running.get("/api/state");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->status, 200) << view->body;
    EXPECT_EQ(reply_json(view)["notices"], json(c.notices));
    // Each writing route must still answer 200 on the empty state the unreadable files read as.
    for (const auto& [route, body] : {std::pair{"/api/decide", R"({"vendor": "Slack", "decision": "include"})"},
                                      {"/api/add", R"({"name": "HubSpot"})"},
                                      {"/api/report", "{}"}}) {
      httplib::Result reply = running.post(route, body);
      ASSERT_TRUE(reply) << route;
      EXPECT_EQ(reply->status, 200) << route << ": " << reply->body;
    }
    EXPECT_EQ(reply_json(running.get("/api/state"))["notices"], json(c.notices)) << "until forget";
    // Forget clears the notices and deletes the kept files too, leaving only the lock file.
    httplib::Result forget = running.post("/api/forget", "{}");
    ASSERT_TRUE(forget);
    EXPECT_EQ(forget->status, 200) << forget->body;
    EXPECT_EQ(reply_json(forget)["notices"], json::array());
    EXPECT_EQ(testing::entries_under(dir / "data"), std::set<std::string>{"trelm.lock"}) << "the kept files went too";
  }
}

TEST_F(StateView, SaysWhetherThisRunHasUsageData) {
  struct Case {
    std::string telemetry;
    bool off;
  };
  // Both "off" and an empty address count as off; only a real address turns usage data on.
  const Case cases[] = {{"off", true}, {"", true}, {"https://t.example/v1/events", false}};
  for (const Case& c : cases) {
    options.telemetry = c.telemetry;
    RunningApp running(options);
    EXPECT_EQ(reply_json(running.get("/api/state"))["telemetry_off"], c.off) << c.telemetry;
  }
}

// Each with its browser, its profile and the reason in plain words; a scan
// stored before the reasons were kept gives the reader's own text instead.
TEST_F(StateView, NamesTheBrowserHistoriesTheScanCouldNotRead) {
  // Five browser-history sources: one read, three with errors naming a browser, and one without a
  // browser; the installed-apps source is of another kind.
  write_file(dir / "data" / "detected.json", R"json({"sources": [
    {"kind": "browser history", "browser": "Chrome", "profile": "Default", "visits_read": 4, "matched": 1},
    {"kind": "browser history", "browser": "Firefox", "profile": "x.default", "error": "not a readable history file",
     "reason": "the file is damaged"},
    {"kind": "browser history", "error": "no browser history found in the usual places"},
    {"kind": "browser history", "browser": "Edge", "profile": "Profile 1", "error": "couldn't copy it (Permission denied)",
     "reason": "locked by the browser: close the browser and scan again"},
    {"kind": "browser history", "browser": "Opera", "profile": "Default", "error": "not a readable history file"},
    {"kind": "installed apps", "apps_read": 3, "matched": 0}
  ]})json");
  RunningApp running(options);
  // The source without a browser is left out, and the last one, stored with no reason, shows its
  // error text in the reason's place.
  EXPECT_EQ(reply_json(running.get("/api/state"))["unread_history"], json::parse(R"json([
    {"browser": "Firefox", "profile": "x.default", "reason": "the file is damaged"},
    {"browser": "Edge", "profile": "Profile 1", "reason": "locked by the browser: close the browser and scan again"},
    {"browser": "Opera", "profile": "Default", "reason": "not a readable history file"}
  ])json"));
}

// Only a scan that looked for browser history and found no file at all
// gives the one source without a browser's name.
TEST_F(StateView, SaysWhenTheScanFoundNoBrowserHistoryAtAll) {
  struct Case {
    const char* name;
    std::string detected;
    bool no_history;
  };
  const std::string none_found =
      R"({"kind": "browser history", "error": "no browser history found in the usual places"})";
  const std::string apps = R"({"kind": "installed apps", "apps_read": 3, "matched": 0})";
  // no_history is true only when the single browser-history source is the one that found no file;
  // a failed read of a named browser does not count, nor does a scan of apps alone.
  const Case cases[] = {
      {"no history found", R"({"sources": [)" + none_found + "," + apps + "]}", true},
      {"histories read or not", R"({"sources": [
        {"kind": "browser history", "browser": "Chrome", "profile": "Default", "visits_read": 0, "matched": 0},
        {"kind": "browser history", "browser": "Edge", "profile": "Default", "error": "not a history file"}]})",
       false},
      {"no history looked for", R"({"sources": [)" + apps + "]}", false},
      {"no scan", "{}", false},
  };
  for (const Case& c : cases) {
    write_file(dir / "data" / "detected.json", c.detected);
    RunningApp running(options);
    const json view = reply_json(running.get("/api/state"));
    EXPECT_EQ(view["no_history"], c.no_history) << c.name;
    EXPECT_EQ(view["os"], std::string(operating_system())) << c.name;
  }
}

// Detected tools come first in file order, then added ones in the order stored; an added name
// already detected is not repeated, while a name differing only in case is a tool of its own.
TEST_F(StateView, ListsDetectedThenAddedToolsWithTheirDecisions) {
  write_file(dir / "data" / "detected.json", R"({"detected": [
    {"vendor": "Slack", "category": "chat", "path": "keep", "evidence": "e1", "used": true,
     "browser": {"visits": 3}},
    {"vendor": "HubSpot", "category": "crm", "path": "build", "evidence": "e2",
     "browser": {"visits": 0}},
    {"vendor": "Zoom", "browser": {"visits": 0}, "installed": ["Zoom"]},
    {"vendor": "Bare"}
  ]})");
  // Decision keys are matched exactly, so the lowercase key leaves the detected chat vendor's
  // "include" untouched.
  write_file(dir / "data" / "state.json", R"({
    "added": ["Slack", "Oddity", "Lost", "hubspot", "Typed Name"],
    "decisions": {"Slack": "include", "Bare": "exclude", "Typed Name": "personal", "slack": "exclude"},
    "telemetry": {"consent": false}, "scanned": true})");
  RunningApp running(options);
  json view = reply_json(running.get("/api/state"));
  EXPECT_EQ(view["scanned"], true);
  // A stored consent of false is shown as false, unlike an unanswered one, which the empty view
  // shows as null.
  EXPECT_EQ(view["telemetry"], false);
  // A detected tool with no visits that is neither used nor installed is website-only; missing
  // fields fall back to empty text and the "decide" path. Added tools count as used, and take
  // their category by an exact match on the catalog's names.
  json expected = json::parse(R"([
    {"added":false,"category":"chat","decision":"include","evidence":"e1","path":"keep","used":true,"vendor":"Slack","website_only":false},
    {"added":false,"category":"crm","decision":"","evidence":"e2","path":"build","used":false,"vendor":"HubSpot","website_only":true},
    {"added":false,"category":"","decision":"","evidence":"","path":"decide","used":false,"vendor":"Zoom","website_only":false},
    {"added":false,"category":"","decision":"exclude","evidence":"","path":"decide","used":false,"vendor":"Bare","website_only":false},
    {"added":true,"category":"odd","decision":"","evidence":"","path":"decide","used":true,"vendor":"Oddity","website_only":false},
    {"added":true,"category":"nowhere","decision":"","evidence":"","path":"decide","used":true,"vendor":"Lost","website_only":false},
    {"added":true,"category":"","decision":"","evidence":"","path":"decide","used":true,"vendor":"hubspot","website_only":false},
    {"added":true,"category":"","decision":"personal","evidence":"","path":"decide","used":true,"vendor":"Typed Name","website_only":false}
  ])");
  EXPECT_EQ(view["tools"], expected) << view["tools"].dump(1);
}

// The files are listed in byte order, so the capital name comes before the lowercase ones.
TEST_F(StateView, CountsTheRowsAndChargesOfEveryStoredStatementInByteOrder) {
  // The blank line is not a row: two rows, but with no description column, no charges.
  write_file(dir / "data" / "statements" / "b.csv", "Date,Amount\n2024-01-01,1\n\n2024-02-01,2\n");
  write_file(dir / "data" / "statements" / "Z.csv", "Date,Amount\n");
  // Of three lines only the two objects count as rows, and their single column "a" holds none of
  // the needed fields.
  write_file(dir / "data" / "statements" / "a.jsonl", "{\"a\":1}\n[2]\n{\"a\":3}\n");
  // The amount with a currency sign is skipped, so two rows give one charge.
  write_file(dir / "data" / "statements" / "c.csv", "Date,Merchant,Amount\n2024-01-01,Slack,1\n2024-02-01,Slack,$2\n");
  RunningApp running(options);
  httplib::Result reply = running.get("/api/state");
  ASSERT_TRUE(reply);
  // Everything from the statements key to its closing bracket is compared as raw text, which also
  // fixes the order of keys within each entry.
  const std::string statements = reply->body.substr(reply->body.find("\"statements\":"));
  EXPECT_EQ(statements.substr(0, statements.find("],") + 1),
            R"("statements":[{"charges":0,"name":"Z.csv","rows":0,"why":"It holds only column names and no )"
            R"(transactions (the export may be of an empty period)."},)"
            R"({"charges":0,"name":"a.jsonl","rows":2,"why":"Trelm can't tell which column holds the date, the )"
            R"(description or the amount (its columns are \"a\"): give each line a date, a description and an )"
            R"(amount member."},)"
            R"({"charges":0,"name":"b.csv","rows":2,"why":"Trelm can't tell which column holds the description )"
            R"((its columns are \"Amount\" and \"Date\"): open it in a spreadsheet, add a column named Description )"
            R"(that holds each row's description, and save it as CSV, with commas."},)"
            R"({"charges":1,"name":"c.csv","rows":2,"why":"1 row was skipped because it has an amount that is not a )"
            R"(plain number (row 3: \"$2\"): open it in a spreadsheet, write the amounts with a point before the )"
            R"(cents and no currency sign (like 12.50), and save it as CSV, with commas."}])");
}

// The stamp a file had, put back after it was rewritten with as many bytes:
// to the state view it is then the file it has already read.
void rewrite_unseen(const std::filesystem::path& path, const std::string& content) {
  const std::filesystem::file_time_type time = std::filesystem::last_write_time(path);
  write_file(path, content);
  std::filesystem::last_write_time(path, time);
}

TEST_F(StateView, ReadsEachStatementOnceUntilItChanges) {
  const std::filesystem::path file = dir / "data" / "statements" / "card.csv";
  const std::string two_charges = "Date,Merchant,Amount\n2024-01-01,Slack,1\n2024-02-01,Slack,2\n";
  const std::string one_charge = "Date,Merchant,Amount\n2024-01-01,Slack,1\n2024-02-01,Slack,$\n";
  // Equal sizes are needed for the rewrite to pass unnoticed.
  ASSERT_EQ(two_charges.size(), one_charge.size());
  write_file(file, two_charges);
  RunningApp running(options);
  auto charges = [&running] { return reply_json(running.get("/api/state"))["statements"][0]["charges"]; };
  EXPECT_EQ(charges(), 2);

  rewrite_unseen(file, one_charge);
  EXPECT_EQ(charges(), 2) << "same name, size and time: not read again";

  // Moving the time on by one second is enough to force a fresh read, which skips the bare "$" row
  // and gives 1.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
  EXPECT_EQ(charges(), 1) << "a new time";

  rewrite_unseen(file, one_charge + "2024-03-01,Slack,3\n");
  // The added good row changes the size; a fresh read gives 2 charges, as the "$" row is still
  // skipped.
  EXPECT_EQ(charges(), 2) << "a new size";

  // Once a file is gone its counts go too, so one put in its place with the
  // same size and time is read afresh.
  const std::filesystem::file_time_type time = std::filesystem::last_write_time(file);
  std::filesystem::remove(file);
  EXPECT_EQ(reply_json(running.get("/api/state"))["statements"], json::array());
  write_file(file, two_charges + "2024-03-01,Slack,4\n");
  std::filesystem::last_write_time(file, time);
  EXPECT_EQ(charges(), 3);
}

// Whether another thread could take `mutex` now. A try_lock may fail
// spuriously, so only a hundred failures in a row count as held.
bool held_elsewhere(std::mutex& mutex) {
  // The check runs on another thread because try_lock on a std::mutex the calling thread already
  // holds is undefined behaviour.
  return std::async(std::launch::async,
                    [&mutex] {
                      for (int tries = 0; tries < 100; ++tries) {
                        if (mutex.try_lock()) {
                          mutex.unlock();
                          return false;
                        }
                      }
                      return true;
                    })
      .get();
}

// A statement is read before a route takes the program's lock, never under
// it, so a slow one delays only the request that reads it; and once read,
// a route that changes the state does not read it again.
TEST_F(StateView, ReadsAStatementOnceAndNeverUnderTheLock) {
  const std::filesystem::path file = dir / "data" / "statements" / "card.csv";
  // Written before start-up, so the first view has no summary kept by an upload.
  write_file(file, "Date,Merchant,Amount\n2024-01-01,Slack,1\n");  // there before the start, as after a restart
  RunningApp running(options);
  App& app = running.app();
  std::atomic<int> readings = 0;
  std::atomic<int> under_lock = 0;
  // The replacement reader counts its calls and notes when the app's mutex is held elsewhere while
  // it runs.
  app.data.statement_counts.read_with([&](const std::filesystem::path& path) {
    ++readings;
    if (held_elsewhere(app.mutex)) ++under_lock;
    return read_statement(path);
  });
  auto charges = [](const httplib::Result& reply) {
    EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no reply");
    return reply_json(reply)["statements"][0]["charges"];
  };
  EXPECT_EQ(charges(running.get("/api/state")), 1);
  EXPECT_EQ(readings, 1);

  // Adds and decisions rebuild the view but reuse the kept summary, so the reading count stays at
  // one.
  EXPECT_EQ(charges(running.post("/api/add", R"({"name": "hubspot"})")), 1);
  EXPECT_EQ(charges(running.post("/api/decide", R"({"vendor": "HubSpot", "decision": "exclude"})")), 1);
  EXPECT_EQ(charges(running.get("/api/state")), 1);
  EXPECT_EQ(readings, 1) << "kept: not read again";

  // The longer content changes the size, so the next route to build a view reads it again.
  write_file(file, "Date,Merchant,Amount\n2024-01-01,Slack,1\n2024-02-01,Slack,2\n");
  EXPECT_EQ(charges(running.post("/api/decide", R"({"vendor": "HubSpot", "decision": "include"})")), 2);
  EXPECT_EQ(readings, 2) << "changed: read again, by the route that changes the state";

  // The upload stores its own reading of the new file, so the next view reads nothing.
  ASSERT_EQ(
      running.post("/api/statement?name=more.csv", "Date,Merchant,Amount\n2024-01-01,Slack,1\n", "text/csv")->status,
      200);
  EXPECT_EQ(charges(running.get("/api/state")), 2);
  EXPECT_EQ(readings, 2) << "an upload keeps its own reading";
  EXPECT_EQ(under_lock, 0);
}

// Each entry names the currencies its charges are in, so a statement of
// several says so before the report is asked for; a file whose first line
// is refused says why, though it has no rows.
TEST_F(StateView, EntriesNameTheirCurrenciesAndWhyAFileIsRefused) {
  const std::filesystem::path folder = dir / "data" / "statements";
  // The row with a bad date is skipped, and its currency with it: 3 rows give 2 charges in two
  // currencies, listed in sorted order.
  write_file(folder / "mixed.csv",
             "Date,Merchant,Amount,Currency\n2024-01-01,Slack,1,USD\n2024-01-02,Slack,2,EUR\nx,Slack,2,GBP\n");
  // A file with nothing skipped has no why.
  write_file(folder / "usd.csv", "Date,Merchant,Amount,Currency\n2024-01-01,Slack,1,USD\n");
  // 5000 commas make 5001 columns, past the 4,096 limit, so the file is refused with no rows and
  // no currencies.
  write_file(folder / "wide.csv", std::string(5000, ',') + "\n2024-01-01,Slack,1\n");
  RunningApp running(options);
  EXPECT_EQ(reply_json(running.get("/api/state"))["statements"], json::parse(R"([
    {"charges": 2, "currencies": ["EUR", "USD"], "name": "mixed.csv", "rows": 3,
     "why": "1 row was skipped because it has a date not written as YYYY-MM-DD (row 4: \"x\"): open it in a spreadsheet, change the dates to the form YYYY-MM-DD (like 2024-01-31), and save it as CSV, with commas."},
    {"charges": 1, "currencies": ["USD"], "name": "usd.csv", "rows": 1},
    {"charges": 0, "name": "wide.csv", "rows": 0,
     "why": "Its first line has more than 4,096 columns, so it is not a statement's column names: export the statement from your bank again as CSV, with a first line such as Date,Description,Amount."}
  ])"));
}

// GET /api/state keeps the text of everything but the statements between
// requests; after each change, and after a file placed by hand, it must
// answer what a view built afresh gives, byte for byte.
TEST_F(StateView, AnswersEachChangeAsAFreshViewWould) {
  write_file(dir / "data" / "detected.json", R"({"detected": [{"vendor": "Slack", "category": "chat",
    "path": "keep", "evidence": "e1", "used": true, "browser": {"visits": 3}}]})");
  options.telemetry = "https://t.example/v1/events";
  RunningApp running(options);
  // Builds the view directly from the app's data under its mutex, the reference each reply must
  // match.
  auto fresh_view = [&running] {
    std::lock_guard<std::mutex> lock(running.app().mutex);
    return state_view(running.app().data).dump();
  };
  auto post = [&running](const std::string& path, const std::string& body,
                         const std::string& type = "application/json") {
    httplib::Result reply = running.post(path, body, type);
    EXPECT_TRUE(reply && reply->status == 200) << path;
  };
  struct Step {
    std::string what;
    std::function<void()> change;
  };
  const std::filesystem::path by_hand = dir / "data" / "statements" / "by-hand.csv";
  // Every step, the empty one apart, must change the view, and the reply right after it must equal
  // a fresh build, including changes made to the folder by hand, outside any route.
  const Step steps[] = {
      {"nothing yet", [] {}},
      {"a decision", [&] { post("/api/decide", R"({"vendor": "Slack", "decision": "exclude"})"); }},
      {"an added tool", [&] { post("/api/add", R"({"name": "hubspot"})"); }},
      {"a consent", [&] { post("/api/telemetry", R"({"consent": true})"); }},
      {"an upload",
       [&] { post("/api/statement?name=card.csv", "Date,Merchant,Amount\n2024-01-01,Slack,1\n", "text/csv"); }},
      {"a file placed by hand", [&] { write_file(by_hand, "Date,Amount\n2024-01-01,1\n"); }},
      {"a report", [&] { post("/api/report", "{}"); }},
      {"a removed statement", [&] { post("/api/statement/remove", R"({"name": "card.csv"})"); }},
      {"a file taken away by hand", [&] { std::filesystem::remove(by_hand); }},
      {"a forget", [&] { post("/api/forget", "{}"); }},
  };
  std::string last;
  for (const Step& step : steps) {
    step.change();
    httplib::Result reply = running.get("/api/state");
    ASSERT_TRUE(reply) << step.what;
    EXPECT_EQ(reply->body, fresh_view()) << step.what;
    // The first step is also compared with the empty text, so every step's reply must show
    // something.
    EXPECT_NE(reply->body, last) << step.what << " shows in the view";
    // A second request with nothing changed must give the same bytes as the first.
    EXPECT_EQ(running.get("/api/state")->body, reply->body) << step.what << ", asked again";
    last = reply->body;
  }
}

// A folder is no statement the routes could have stored: it is left out,
// where it once failed every view with "cannot open".
TEST_F(StateView, AFolderInTheStatementsFolderIsLeftOut) {
  // A folder named like a statement sits beside a real one; only the real file may be listed.
  std::filesystem::create_directories(dir / "data" / "statements" / "folder.csv");
  write_file(dir / "data" / "statements" / "z.csv", "Date,Amount\n2024-01-01,1\n");
  RunningApp running(options);
  httplib::Result reply = running.get("/api/state");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply_json(reply)["statements"].size(), 1u) << reply->body;
  EXPECT_EQ(reply_json(reply)["statements"][0]["name"], "z.csv");
}

}  // namespace
}  // namespace trelm
