#include "app/state_view.hpp"

#include <optional>
#include <set>

#include "app/data_folder.hpp"
#include "app/statement_files.hpp"
#include "app/tool_list.hpp"
#include "app/vendor_names.hpp"
#include "common/ir_error.hpp"
#include "common/json_member.hpp"
#include "common/system_name.hpp"

namespace trelm {
namespace {

using nlohmann::json;

// The stored statements in name order, each with what discovery will read
// from it, as count_statements read it: only a file that came after the
// count, or whose reading failed there, is read here. A file removed or
// replaced since the listing is passed over, as the audit passes it over;
// one that is there and cannot be read fails the view.
json stored_statements(const std::filesystem::path& folder, StatementCounts& counts) {
  json statements = json::array();
  std::set<std::string> names;
  for (const StatementFile& file : list_statement_files(folder)) {
    std::optional<StatementReading> reading;
    try {
      reading = counts.reading_of(file);
    } catch (const IrError&) {
      if (is_statement_file(file.path)) throw;
      continue;
    }
    json statement = {{"charges", reading->charges}, {"name", file.name}, {"rows", reading->rows}};
    // Said before the report is asked for, which would refuse them.
    if (!reading->currencies.empty()) statement["currencies"] = reading->currencies;
    // Why no charge was read, or why some rows were skipped beside the charges.
    if (!reading->why.empty()) statement["why"] = reading->why;
    statements.push_back(std::move(statement));
    names.insert(file.name);
  }
  counts.keep_only(names);
  return statements;
}

// The browser histories the scan found but could not read, each with its
// browser, its profile and why in plain words (the reader's own text, for a
// scan stored before the reasons were kept).
json unread_history(const json& detected) {
  json unread = json::array();
  for (const json& source : member_or(detected, "sources", Empty<json>::array)) {
    if (source.is_object() && source.contains("error") && source.contains("browser")) {
      unread.push_back({{"browser", source.at("browser")},
                        {"profile", source.value("profile", std::string())},
                        {"reason", source.contains("reason") ? source.at("reason") : source.at("error")}});
    }
  }
  return unread;
}

// Whether the last scan looked for browser history and found no file at all:
// its one browser-history source then has an error and names no browser.
bool found_no_history(const json& detected) {
  for (const json& source : member_or(detected, "sources", Empty<json>::array)) {
    if (source.is_object() && source.value("kind", std::string()) == "browser history" && source.contains("error") &&
        !source.contains("browser")) {
      return true;
    }
  }
  return false;
}

// The members that come before "statements" in the view's key order, and
// those that come after it.
json members_before_statements(const AppData& app) {
  json catalog_names = json::array();
  for (const json& vendor : member_or(app.catalog, "vendors", Empty<json>::array)) {
    catalog_names.push_back(vendor_of(vendor));
  }
  // "no_history" and "os" let the page say why a scan found no history: on a
  // system other than Windows it looks where Windows browsers keep theirs.
  return {{"catalog", std::move(catalog_names)},
          {"no_history", found_no_history(app.detected)},
          {"notices", app.notices},
          {"os", operating_system()},
          {"report", app.state.value("report", json())},
          {"scanned", app.state.value("scanned", false)}};
}

json members_after_statements(const AppData& app) {
  json telemetry = app.state.value("telemetry", json());
  return {{"telemetry", telemetry.is_object() ? json(telemetry.value("consent", false)) : json()},
          {"telemetry_off", app.telemetry_off},
          {"tools", tool_list(app)},
          {"unread_history", unread_history(app.detected)}};
}

}  // namespace

void count_statements(const AppData& app) {
  try {
    app.statement_counts.count(list_statement_files(statements_folder(app.data_dir)));
  } catch (const std::exception&) {
    // A listing that breaks off fails the view itself, in its own words.
  }
}

json state_view(const AppData& app) {
  json view = members_before_statements(app);
  view["statements"] = stored_statements(statements_folder(app.data_dir), app.statement_counts);
  view.update(members_after_statements(app));
  return view;
}

std::string state_view_text(const AppData& app) {
  if (app.kept_view) {
    const std::string statements = stored_statements(statements_folder(app.data_dir), app.statement_counts).dump();
    return app.kept_view->before_statements + "\"statements\":" + statements + app.kept_view->after_statements;
  }
  // Built and dumped in state_view's order, so that a hand-edited state and an
  // unreadable statement fail with the same first error either way.
  const json before = members_before_statements(app);
  const json statements = stored_statements(statements_folder(app.data_dir), app.statement_counts);
  const json after = members_after_statements(app);
  std::string before_text = before.dump();
  const std::string statements_text = statements.dump();
  std::string after_text = after.dump();
  // Each part is dumped whole and opened up where the statements go in: a
  // compact dump puts nothing between members but the comma.
  before_text.back() = ',';
  after_text.front() = ',';
  app.kept_view = AppData::ViewText{before_text, after_text};
  return before_text + "\"statements\":" + statements_text + after_text;
}

}  // namespace trelm
