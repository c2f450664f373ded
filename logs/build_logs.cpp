/*
 * Builds the two activity logs from one set of inputs. Recordings give one calls-log line each,
 * and their calls, grouped per app and client, give the spans of the applications log. Each
 * sign-in row and each browser session adds one more applications row. build_logs runs the three
 * collectors in that order into shared vectors, counts them, then sorts each vector by time and
 * writes it as CSV under a fixed header. Rows keep their times as seconds until then, so sorting
 * never has to read text.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "common/json_member.hpp"
#include "common/names.hpp"
#include "common/rows.hpp"
#include "common/sign_in_columns.hpp"
#include "logs/log_text.hpp"
#include "logs/logs.hpp"
#include "logs/operation_template.hpp"

namespace trelm {
namespace {

using nlohmann::json;

// One applications-log row: start and end are seconds from parse_time, duration_s is already
// formatted (empty for a sign-in), and events counts calls, visits or the single sign-in.
struct ActivityRow {
  double start = 0;
  double end = 0;
  std::string app;
  std::string source;
  std::string who;
  std::string duration_s;
  std::int64_t events = 0;
};

// A finished calls-log line, kept with its start in seconds so the lines can be sorted before they
// are joined.
struct TimedLine {
  double at = 0;
  std::string line;
};

using Interval = std::pair<double, double>;

// What member_or gives for an absent key. A holder that is not an object
// throws the library's "cannot use value() with ..." type error.
const json kNull;

std::string member_text(const json& object, const char* key) { return json_text(member_or(object, key, kNull)); }

std::string display_name(const LogInputs& inputs, const std::string& key) {
  auto found = inputs.app_names.find(key);
  return found == inputs.app_names.end() ? key : found->second;
}

// Fields follow the calls header; status is set only when "response" is an object holding
// "status", and process only when "process" is an object, from which program_file_name may throw
// on a binary path that is not UTF-8.
std::string calls_line(const json& recording, double start, double duration_ms, const std::string& app,
                       const std::string& client) {
  std::string path = member_text(recording, "path");
  // Drops the query: "/a/b?x=1" becomes "/a/b"; with no '?', find gives npos and the whole path
  // stays.
  path = path.substr(0, path.find('?'));
  std::string status;
  const json& response = member_or(recording, "response", kNull);
  if (response.is_object() && response.contains("status")) status = json_text(response["status"]);
  std::string process;
  const json& process_info = member_or(recording, "process", kNull);
  if (process_info.is_object()) process = program_file_name(member_text(process_info, "binary"));

  std::string line = csv_field(format_time(start));
  line += ',' + csv_field(app);
  line += ',' + csv_field(client);
  line += ',' + csv_field(member_text(recording, "method"));
  // An empty path stays empty instead of being templated.
  line += ',' + csv_field(path.empty() ? std::string() : operation_template(path));
  line += ',' + csv_field(status);
  // A duration that is not positive, including the 0 given for a missing one, leaves the column
  // blank.
  line += ',' + (duration_ms > 0 ? format_number(duration_ms) : std::string());
  line += ',' + csv_field(process);
  return line;
}

// Calls of one client that follow each other within the gap form one span.
void group_intervals(std::vector<Interval>& intervals, double gap, const std::string& app, const std::string& client,
                     std::vector<ActivityRow>& rows) {
  // Sorting by start lets one forward pass merge, with the gap measured from the furthest end so
  // far: with gap 5, (0,2),(3,4),(10,11) give spans 0–4 with 2 calls and 10–11 with 1.
  std::sort(intervals.begin(), intervals.end());
  for (std::size_t i = 0; i < intervals.size();) {
    double start = intervals[i].first;
    double end = intervals[i].second;
    std::int64_t count = 1;
    // This loop advances i for the outer loop, which has no step of its own.
    for (++i; i < intervals.size() && intervals[i].first - end <= gap; ++i) {
      end = std::max(end, intervals[i].second);
      ++count;
    }
    rows.push_back({start, end, app, "recordings", client, format_number(end - start), count});
  }
}

void add_recordings(const LogInputs& inputs, std::vector<ActivityRow>& rows, std::vector<TimedLine>& calls) {
  if (inputs.recordings == nullptr) return;
  for (const auto& [key, recordings] : *inputs.recordings) {
    const std::string app = display_name(inputs, key);
    std::map<std::string, std::vector<Interval>> by_client;
    for (const json& recording : recordings) {
      double start = parse_time(member_text(recording, "started"));
      // parse_time gives -1 for an unreadable start, and any time before 1970 is negative too, so
      // both skip the recording.
      if (start < 0) continue;
      const json& duration = member_or(recording, "duration_ms", kNull);
      double duration_ms = duration.is_number() ? duration.get<double>() : 0.0;
      // Only a hand-built value can be NaN; it would break the interval sort.
      if (std::isnan(duration_ms)) duration_ms = 0;
      std::string client = member_text(recording, "client");
      // Milliseconds become seconds, so the interval ends where the call ended; a missing duration
      // makes it a single point.
      by_client[client].emplace_back(start, start + duration_ms / 1000);
      calls.push_back({start, calls_line(recording, start, duration_ms, app, client)});
    }
    // Clients come in key order here, but only the later sort by start and app fixes the final
    // order.
    for (auto& [client, intervals] : by_client) group_intervals(intervals, inputs.session_gap_s, app, client, rows);
  }
}

// People are numbered in order of first sign-in, across all the files.
void add_sign_in(const json& row, std::map<std::string, int>& people, std::vector<ActivityRow>& rows) {
  std::string app = sign_in_app(row);
  std::string user = sign_in_user(row);
  double at = parse_time(sign_in_time(row));
  // A row without an app or a readable time is dropped; a missing user leaves who empty.
  if (app.empty() || at < 0) return;
  // The log names people by number only; their addresses stay out of it.
  std::string who;
  if (!user.empty()) {
    // The size is read before the insert, so a new key gets the next number and a repeated one
    // keeps its own: "A@x", "b@y", "a@x" give persons 1, 2, 1.
    auto [entry, added] = people.try_emplace(ascii_lowered(user), static_cast<int>(people.size()) + 1);
    who = "person " + std::to_string(entry->second);
  }
  rows.push_back({at, at, std::move(app), "sign-ins", std::move(who), "", 1});
}

void add_sign_ins(const LogInputs& inputs, std::vector<ActivityRow>& rows) {
  std::map<std::string, int> people;
  // Row by row: a sign-in export may be far larger than the rows kept from it.
  for (const auto& path : inputs.sign_in_files) {
    for_each_row(path, nullptr, [&](const json& row) { add_sign_in(row, people, rows); });
  }
}

void add_browser_sessions(const LogInputs& inputs, std::vector<ActivityRow>& rows) {
  // A sessions value that is not an array adds no rows.
  if (!inputs.sessions.is_array()) return;
  for (const json& session : inputs.sessions) {
    double start = parse_time(member_text(session, "start"));
    double end = parse_time(member_text(session, "end"));
    if (start < 0) continue;
    // A count of visits, or none when it is no whole number a count can hold.
    const bool counted = member_or(session, "visits", kNull).is_number_integer();
    const std::int64_t events = counted ? integer_or(session, "visits", std::int64_t{1}) : 1;
    // An unreadable end (-1) or one before the start is raised to the start, giving a zero
    // duration.
    end = std::max(start, end);
    rows.push_back(
        {start, end, member_text(session, "vendor"), "browser history", "you", format_number(end - start), events});
  }
}

std::string apps_text(std::vector<ActivityRow>& rows) {
  // Stable, so rows tied on start and app keep collection order: recordings, then sign-ins, then
  // sessions.
  std::stable_sort(rows.begin(), rows.end(), [](const ActivityRow& a, const ActivityRow& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.app < b.app;
  });
  std::string text = "app,source,who,start,end,duration_s,events\n";
  for (const ActivityRow& row : rows) {
    // source is written unquoted, as it is one of three fixed texts without commas.
    text += csv_field(row.app) + ',' + row.source + ',' + csv_field(row.who) + ',' + format_time(row.start) + ',' +
            format_time(row.end) + ',' + row.duration_s + ',' + std::to_string(row.events) + '\n';
  }
  return text;
}

std::string calls_text(std::vector<TimedLine>& calls) {
  // Lines with equal times keep the order in which they were recorded.
  std::stable_sort(calls.begin(), calls.end(), [](const TimedLine& a, const TimedLine& b) { return a.at < b.at; });
  std::string text = "at,app,client,method,operation,status,duration_ms,process\n";
  for (const TimedLine& call : calls) text += call.line + '\n';
  return text;
}

}  // namespace

LogFiles build_logs(const LogInputs& inputs) {
  std::vector<ActivityRow> rows;
  std::vector<TimedLine> calls;
  add_recordings(inputs, rows, calls);
  add_sign_ins(inputs, rows);
  add_browser_sessions(inputs, rows);
  LogFiles files;
  // Counts exclude the header lines.
  files.apps_rows = rows.size();
  files.calls_rows = calls.size();
  files.apps_csv = apps_text(rows);
  files.calls_csv = calls_text(calls);
  return files;
}

}  // namespace trelm
