/*
 * Tests build_logs, which turns recorded calls, browser sessions and sign-in files into two CSV
 * texts, the applications log and the calls log, each with its row count. Each test fills a
 * LogInputs by hand, or from a golden case whose files are first written into a temporary folder.
 * It then compares the log bodies after body() has checked and stripped the header. The cases
 * cover how calls of one client join within the session gap, how columns are written and quoted,
 * where display names come from, how sign-ins number people, and which bad inputs throw what.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/ir_error.hpp"
#include "logs/logs.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The exact first line of the applications log; every build_logs result starts with it, even when
// no rows follow.
const std::string kAppsHeader = "app,source,who,start,end,duration_s,events\n";
const std::string kCallsHeader = "at,app,client,method,operation,status,duration_ms,process\n";

// The data lines of a log, without its header.
std::string body(const std::string& csv, const std::string& header) {
  // EXPECT_EQ does not stop the test, so the min keeps substr from throwing when the log is
  // shorter than the header.
  EXPECT_EQ(csv.substr(0, header.size()), header);
  return csv.substr(std::min(header.size(), csv.size()));
}

// One recorded GET of /x by the client. An empty start or a null duration leaves that member out,
// so cases can test missing members. duration_ms is a json so cases can also pass strings,
// fractions and non-finite numbers.
json recording(const std::string& started, json duration_ms, const std::string& client = "c") {
  json r = {{"client", client}, {"method", "GET"}, {"path", "/x"}};
  if (!started.empty()) r["started"] = started;
  if (!duration_ms.is_null()) r["duration_ms"] = duration_ms;
  return r;
}

TEST(BuildLogs, NoInputGivesBothHeadersAlone) {
  LogInputs inputs;
  Recordings empty;
  // A null pointer and an empty map must both give the two headers alone and zero counts.
  for (const Recordings* recordings : std::vector<const Recordings*>{nullptr, &empty}) {
    inputs.recordings = recordings;
    LogFiles files = build_logs(inputs);
    EXPECT_EQ(files.apps_csv, kAppsHeader);
    EXPECT_EQ(files.calls_csv, kCallsHeader);
    EXPECT_EQ(files.apps_rows, 0u);
    EXPECT_EQ(files.calls_rows, 0u);
  }
  // Only an array of sessions is read; an object adds no row rather than failing.
  inputs.sessions = json::object({{"vendor", "Notes"}});  // not an array: ignored
  EXPECT_EQ(build_logs(inputs).apps_csv, kAppsHeader);
}

// The golden cases of tests/logs/golden: <case>.input.json holds the inputs
// (its "about" says how), <case>.applications-log.csv and <case>.calls-log.csv
// the expected logs.
constexpr const char* kLogsGolden = "tests/logs/golden";

// Every text under "files" is written into dir before build_logs runs, because sign_in_files names
// paths inside that folder and they are read during the call.
LogFiles logs_of_case(const std::filesystem::path& input, const TempDir& dir) {
  const json file = json::parse(read_file(input));
  for (const auto& [name, text] : file.at("files").items()) write_file(dir / name, text.get<std::string>());
  Recordings recordings;
  for (const auto& [app, calls] : file.at("recordings").items()) recordings[app] = calls.get<std::vector<json>>();
  LogInputs inputs;
  inputs.recordings = &recordings;
  inputs.app_names = file.at("app_names").get<std::map<std::string, std::string>>();
  for (const json& name : file.at("sign_in_files")) inputs.sign_in_files.push_back(dir / name.get<std::string>());
  inputs.sessions = file.at("sessions");
  return build_logs(inputs);
}

TEST(BuildLogs, MixedInputMatchesTheGoldenLogs) {
  // A failing case is named in the message so the other cases still report.
  for (const testing::GoldenCase& c : testing::golden_cases(kLogsGolden, "*.input.json")) {
    TempDir dir;
    LogFiles files = logs_of_case(c.input, dir);
    EXPECT_TRUE(
        testing::matches_golden(testing::golden_file(kLogsGolden, "*.applications-log.csv", c.name), files.apps_csv))
        << c.name;
    EXPECT_TRUE(testing::matches_golden(testing::golden_file(kLogsGolden, "*.calls-log.csv", c.name), files.calls_csv))
        << c.name;
  }
}

TEST(BuildLogs, MixedInputCountsItsRows) {
  TempDir dir;
  LogFiles files = logs_of_case(testing::golden_file(kLogsGolden, "*.input.json", "mixed"), dir);
  // The counts are data rows only, headers not included.
  EXPECT_EQ(files.apps_rows, 12u);
  EXPECT_EQ(files.calls_rows, 5u);
}

TEST(BuildLogs, RecordingsOfOneClientJoinWithinTheGap) {
  struct Case {
    std::string name;
    std::vector<json> calls;
    std::string rows;
    double gap_s = 1800;
  };
  // Rows are sorted by start, and a call joins the row when the gap from the row's end to its
  // start is at most gap_s. First case: 10:00 plus 600 s ends at 10:10, and the next call starts
  // at 10:40, a gap of 1800 s, so they join: 10:00 to 10:50, 3000 s, 2 events. In the long-call
  // case the row ends at 11:00, the latest end, not the last call's end. A null or string duration
  // counts as 0. 12.3456 ms becomes 0.012 s.
  const Case cases[] = {
      {"gap of exactly the limit joins",
       {recording("2024-03-01T10:40:00Z", 600000), recording("2024-03-01T10:00:00Z", 600000)},
       "app,recordings,c,2024-03-01T10:00:00.000Z,2024-03-01T10:50:00.000Z,3000,2\n"},
      {"one second more splits",
       {recording("2024-03-01T10:00:00Z", 600000), recording("2024-03-01T10:40:01Z", 600000)},
       "app,recordings,c,2024-03-01T10:00:00.000Z,2024-03-01T10:10:00.000Z,600,1\n"
       "app,recordings,c,2024-03-01T10:40:01.000Z,2024-03-01T10:50:01.000Z,600,1\n"},
      {"a long call covers a later short one",
       {recording("2024-03-01T10:00:00Z", 3600000), recording("2024-03-01T10:05:00Z", 1000)},
       "app,recordings,c,2024-03-01T10:00:00.000Z,2024-03-01T11:00:00.000Z,3600,2\n"},
      {"clients group apart, in byte order",
       {recording("2024-03-01T10:00:00Z", 1000, "b"), recording("2024-03-01T10:00:00Z", 1000, "a"),
        recording("2024-03-01T10:00:02Z", 1000, "b")},
       "app,recordings,a,2024-03-01T10:00:00.000Z,2024-03-01T10:00:01.000Z,1,1\n"
       "app,recordings,b,2024-03-01T10:00:00.000Z,2024-03-01T10:00:03.000Z,3,2\n"},
      {"missing, zero and fractional durations",
       {recording("2024-03-01T10:00:00Z", nullptr, "x"), recording("2024-03-01T11:00:00Z", 0, "y"),
        recording("2024-03-01T12:00:00Z", 12.3456, "z"), recording("2024-03-01T13:00:00Z", "90", "w")},
       "app,recordings,x,2024-03-01T10:00:00.000Z,2024-03-01T10:00:00.000Z,0,1\n"
       "app,recordings,y,2024-03-01T11:00:00.000Z,2024-03-01T11:00:00.000Z,0,1\n"
       "app,recordings,z,2024-03-01T12:00:00.000Z,2024-03-01T12:00:00.012Z,0.012,1\n"
       "app,recordings,w,2024-03-01T13:00:00.000Z,2024-03-01T13:00:00.000Z,0,1\n"},
      {"unreadable starts are dropped",
       {recording("", 1000), recording("1969-12-31T23:59:59Z", 1000), recording("soon", 1000)},
       ""},
      {"a gap of one minute: exactly 60 s joins, 61 s splits",
       {recording("2024-03-01T10:00:00Z", 1000), recording("2024-03-01T10:01:01Z", 1000),
        recording("2024-03-01T10:02:03Z", 1000)},
       "app,recordings,c,2024-03-01T10:00:00.000Z,2024-03-01T10:01:02.000Z,62,2\n"
       "app,recordings,c,2024-03-01T10:02:03.000Z,2024-03-01T10:02:04.000Z,1,1\n",
       60},
  };
  for (const Case& c : cases) {
    Recordings recordings{{"app", c.calls}};
    LogInputs inputs;
    inputs.recordings = &recordings;
    // Each case sets the gap itself. The last case uses 60: 10:00:01 to 10:01:01 joins at exactly
    // 60 s, giving 62 s, while 10:01:02 to 10:02:03 is 61 s and splits.
    inputs.session_gap_s = c.gap_s;
    LogFiles files = build_logs(inputs);
    EXPECT_EQ(body(files.apps_csv, kAppsHeader), c.rows) << c.name;
  }
}

TEST(BuildLogs, CallsLogColumns) {
  struct Case {
    json call;
    std::string line;
  };
  // Durations are written in milliseconds to three decimals (12.3456 gives 12.346), and a negative
  // one is left empty. A numeric method is written as its number. The query is dropped and a
  // number segment becomes {}. A status object is dumped as JSON and then CSV-quoted, with quotes
  // doubled. The process column keeps only the part after the last backslash, so a path ending in
  // one gives an empty field.
  const Case cases[] = {
      {recording("2024-03-01T10:00:00Z", 1500), "2024-03-01T10:00:00.000Z,app,c,GET,/x,,1500,"},
      {recording("2024-03-01T10:00:00Z", 12.3456), "2024-03-01T10:00:00.000Z,app,c,GET,/x,,12.346,"},
      {recording("2024-03-01T10:00:00Z", -5), "2024-03-01T10:00:00.000Z,app,c,GET,/x,,,"},
      {json::parse(R"({"started":"2024-03-01T10:00:00Z","path":"?only=query","method":1,"client":null})"),
       "2024-03-01T10:00:00.000Z,app,,1,,,,"},
      {json::parse(R"({"started":"2024-03-01T10:00:00Z","path":"/api/users/12345?x=1","client":"say \"hi\"",
                       "response":{"status":{"code":500}},"process":{"binary":"C:\\a,b\\x.exe"}})"),
       "2024-03-01T10:00:00.000Z,app,\"say \"\"hi\"\"\",,/api/users/{},\"{\"\"code\"\":500}\",,x.exe"},
      {json::parse(R"({"started":"2024-03-01T10:00:00Z","response":"200","process":{"binary":"C:\\Tools\\"}})"),
       "2024-03-01T10:00:00.000Z,app,,,,,,"},
  };
  for (const Case& c : cases) {
    Recordings recordings{{"key", {c.call}}};
    LogInputs inputs;
    inputs.recordings = &recordings;
    // The recordings key "key" is shown as "app" in both logs.
    inputs.app_names = {{"key", "app"}};
    EXPECT_EQ(body(build_logs(inputs).calls_csv, kCallsHeader), c.line + "\n") << c.call.dump();
  }
}

TEST(BuildLogs, DisplayNamesComeFromAppNamesEvenWhenEmpty) {
  // An entry in app_names wins even when it is empty, so k1's rows have an empty app column, while
  // k2, which has no entry, falls back to its key. A zero duration is written as 0 in the
  // applications log but left empty in the calls log.
  Recordings recordings{{"k1", {recording("2024-03-01T10:00:00Z", 0)}}, {"k2", {recording("2024-03-01T11:00:00Z", 0)}}};
  LogInputs inputs;
  inputs.recordings = &recordings;
  inputs.app_names = {{"k1", ""}};
  LogFiles files = build_logs(inputs);
  EXPECT_EQ(body(files.apps_csv, kAppsHeader),
            ",recordings,c,2024-03-01T10:00:00.000Z,2024-03-01T10:00:00.000Z,0,1\n"
            "k2,recordings,c,2024-03-01T11:00:00.000Z,2024-03-01T11:00:00.000Z,0,1\n");
  EXPECT_EQ(body(files.calls_csv, kCallsHeader),
            "2024-03-01T10:00:00.000Z,,c,GET,/x,,,\n"
            "2024-03-01T11:00:00.000Z,k2,c,GET,/x,,,\n");
}

TEST(BuildLogs, BrowserSessions) {
  struct Case {
    json session;
    std::string rows;
  };
  // Sessions come out as "browser history" by "you". A missing end, or one before the start, gives
  // end equal to start and 0 s. Events keep -2, but 4.0, an overflowing count, 1e300 and "3" all
  // become 1. A missing vendor leaves the app column empty. A missing or unreadable start drops
  // the session.
  const Case cases[] = {
      {{{"vendor", "Notes"}, {"start", "2024-03-01T10:00:00Z"}, {"end", "2024-03-01T10:30:00Z"}, {"visits", 4}},
       "Notes,browser history,you,2024-03-01T10:00:00.000Z,2024-03-01T10:30:00.000Z,1800,4\n"},
      {{{"vendor", "Notes, Inc"}, {"start", "2024-03-01T10:00:00Z"}, {"end", "2024-03-01T10:30:00Z"}, {"visits", 4}},
       "\"Notes, Inc\",browser history,you,2024-03-01T10:00:00.000Z,2024-03-01T10:30:00.000Z,1800,4\n"},
      {{{"vendor", "Notes"}, {"start", "2024-03-01T10:00:00Z"}, {"visits", 4.0}},
       "Notes,browser history,you,2024-03-01T10:00:00.000Z,2024-03-01T10:00:00.000Z,0,1\n"},
      {{{"vendor", "Notes"}, {"start", "2024-03-01T10:00:00Z"}, {"end", "2024-03-01T09:00:00Z"}, {"visits", -2}},
       "Notes,browser history,you,2024-03-01T10:00:00.000Z,2024-03-01T10:00:00.000Z,0,-2\n"},
      // a count no event count holds reads as not given
      {{{"vendor", "Notes"}, {"start", "2024-03-01T10:00:00Z"}, {"visits", 18446744073709551615u}},
       "Notes,browser history,you,2024-03-01T10:00:00.000Z,2024-03-01T10:00:00.000Z,0,1\n"},
      {{{"vendor", "Notes"}, {"start", "2024-03-01T10:00:00Z"}, {"visits", 1e300}},
       "Notes,browser history,you,2024-03-01T10:00:00.000Z,2024-03-01T10:00:00.000Z,0,1\n"},
      {{{"start", "2024-03-01T10:00:00Z"}, {"end", "2024-03-01T10:00:30Z"}, {"visits", "3"}},
       ",browser history,you,2024-03-01T10:00:00.000Z,2024-03-01T10:00:30.000Z,30,1\n"},
      {{{"vendor", "Notes"}, {"start", "yesterday"}, {"end", "2024-03-01T10:30:00Z"}, {"visits", 4}}, ""},
      {{{"vendor", "Notes"}, {"end", "2024-03-01T10:30:00Z"}}, ""},
  };
  for (const Case& c : cases) {
    LogInputs inputs;
    inputs.sessions = json::array({c.session});
    LogFiles files = build_logs(inputs);
    EXPECT_EQ(body(files.apps_csv, kAppsHeader), c.rows) << c.session.dump();
    EXPECT_EQ(files.calls_csv, kCallsHeader);
  }
}

TEST(BuildLogs, SignInsNumberPeopleAcrossFilesWithoutNamingThem) {
  TempDir dir;
  // The files use different column names (Date/Email/Application, user/service/timestamp,
  // user/app/time), and each is read.
  write_file(dir / "a.csv",
             "Date,Email,Application\n"
             "2024-03-01T08:00:00Z,Ann@example.com,Mail\n"
             "2024-03-01T08:00:01Z,,Mail\n"
             "2024-03-01T08:00:02Z,bob@example.com,Mail\n");
  write_file(dir / "b.jsonl",
             "{\"user\":\"ann@EXAMPLE.com\",\"service\":\"Files\",\"timestamp\":\"2024-03-01T08:00:03Z\"}\n"
             "{\"user\":\" ann@example.com\",\"app\":\"Files\",\"time\":\"2024-03-01T08:00:04Z\"}\n"
             "{\"user\":\"carl\",\"app\":\"Files\",\"time\":\"later\"}\n"
             "{\"user\":\"dave\",\"time\":\"2024-03-01T08:00:05Z\"}\n");
  LogInputs inputs;
  inputs.sign_in_files = {dir / "a.csv", dir / "b.jsonl"};
  LogFiles files = build_logs(inputs);
  // People are numbered in order of first appearance across both files. Case is ignored, so Ann
  // and ann@EXAMPLE are both person 1, but the leading blank makes a third person. An empty user
  // leaves who empty. Carl's unreadable time and Dave's missing app drop their rows. Duration
  // stays empty and events is always 1.
  EXPECT_EQ(body(files.apps_csv, kAppsHeader),
            "Mail,sign-ins,person 1,2024-03-01T08:00:00.000Z,2024-03-01T08:00:00.000Z,,1\n"
            "Mail,sign-ins,,2024-03-01T08:00:01.000Z,2024-03-01T08:00:01.000Z,,1\n"
            "Mail,sign-ins,person 2,2024-03-01T08:00:02.000Z,2024-03-01T08:00:02.000Z,,1\n"
            "Files,sign-ins,person 1,2024-03-01T08:00:03.000Z,2024-03-01T08:00:03.000Z,,1\n"
            "Files,sign-ins,person 3,2024-03-01T08:00:04.000Z,2024-03-01T08:00:04.000Z,,1\n");
  EXPECT_EQ(files.apps_rows, 5u);
  // No address, nor any part of one, reaches the log.
  EXPECT_EQ(files.apps_csv.find("example"), std::string::npos);
  EXPECT_EQ(files.calls_csv, kCallsHeader);
}

TEST(BuildLogs, AnUnopenableSignInFilePassesTheReadersError) {
  TempDir dir;
  write_file(dir / "good.csv", "time,user,app\n2024-03-01T08:00:00Z,ann,Mail\n");
  const std::filesystem::path missing = dir / "missing.csv";
  LogInputs inputs;
  // The readable file comes first, so the error thrown for the missing one is not lost behind a
  // partial result.
  inputs.sign_in_files = {dir / "good.csv", missing};
  try {
    build_logs(inputs);
    FAIL() << "no error";
  } catch (const IrError& error) {
    EXPECT_EQ(std::string(error.what()), missing.string() + ": cannot open");
  }
}

TEST(BuildLogs, NonObjectRecordingsAndSessionsFailTheCall) {
  struct Case {
    std::string name;
    json recording;
    json session;
    std::string message;
  };
  // Error 306 is nlohmann's value() on a non-object. A session given as a string fails the same
  // way as a recording given as a number or an array.
  const Case cases[] = {
      {"recording", 7, nullptr, "cannot use value() with number"},
      {"recording", json::array(), nullptr, "cannot use value() with array"},
      {"session", nullptr, "2024-03-01T10:00:00Z", "cannot use value() with string"},
  };
  for (const Case& c : cases) {
    Recordings recordings;
    // A null leaves that input out, so each case has exactly one bad member.
    if (!c.recording.is_null()) recordings["app"] = {c.recording};
    LogInputs inputs;
    inputs.recordings = &recordings;
    if (!c.session.is_null()) inputs.sessions = json::array({c.session});
    try {
      build_logs(inputs);
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const json::type_error& error) {
      EXPECT_EQ(error.id, 306) << c.name;
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(BuildLogs, AProgramPathThatIsNotUtf8FailsTheCall) {
  Recordings recordings{
      {"app", {json{{"started", "2024-03-01T10:00:00Z"}, {"process", {{"binary", "C:\\\xFF.exe"}}}}}}};
  LogInputs inputs;
  inputs.recordings = &recordings;
  EXPECT_THROW(build_logs(inputs), std::filesystem::filesystem_error);
}

TEST(BuildLogs, HandBuiltNonFiniteDurationsStayHarmless) {
  // Client n's NaN call, started at 10:00:00, joins the 1 s call at 10:00:01 into one row that
  // ends at 10:00:02. The infinite call for client i forms a second row. Each of the three calls
  // still gets its own line in the calls log.
  Recordings recordings{{"app",
                         {recording("2024-03-01T10:00:00Z", std::numeric_limits<double>::quiet_NaN(), "n"),
                          recording("2024-03-01T10:00:01Z", 1000, "n"),
                          recording("2024-03-01T10:00:00Z", std::numeric_limits<double>::infinity(), "i")}}};
  LogInputs inputs;
  inputs.recordings = &recordings;
  LogFiles files = build_logs(inputs);
  EXPECT_EQ(files.apps_rows, 2u);
  EXPECT_NE(files.apps_csv.find("app,recordings,n,2024-03-01T10:00:00.000Z,2024-03-01T10:00:02.000Z,2,2\n"),
            std::string::npos);
  EXPECT_EQ(files.calls_rows, 3u);
}

}  // namespace
}  // namespace trelm
