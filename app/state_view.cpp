#include "app/state_view.hpp"

#include <optional>
#include <set>

#include "app/data_folder.hpp"
#include "app/statement_files.hpp"
#include "app/vendor_names.hpp"
#include "common/ir_error.hpp"
#include "common/json_member.hpp"
#include "common/system_name.hpp"

namespace trelm {
namespace {

using nlohmann::json;

std::string decision_for(const json& state, const std::string& name) {
  return member_or(state, "decisions", Empty<json>::object).value(name, std::string());
}

json added_tool(const json& catalog, const std::string& name, const std::string& decision) {
  std::string category;
  for (const json& vendor : member_or(catalog, "vendors", Empty<json>::array)) {
    if (vendor_is(vendor, name)) {
      category = vendor.value("category", std::string());
      break;
    }
  }
  std::string path = "decide";
  const json& categories = member_or(catalog, "categories", Empty<json>::object);
  if (categories.is_object() && categories.contains(category)) {
    path = categories.at(category).value("path", std::string("decide"));
  }
  return {{"added", true}, {"category", category}, {"decision", decision}, {"evidence", ""},
          {"path", path},  {"used", true},         {"vendor", name},       {"website_only", false}};
}

// The stored statements in name order, each with what discovery will read
// from it. A file removed or replaced since the listing is passed over, as
// the audit passes it over; one that is there and cannot be read fails the
// view.
json stored_statements(const std::filesystem::path& folder, StatementCounts& counts) {
  json statements = json::array();
  std::set<std::string> names;
  for (const StatementFile& file : list_statement_files(folder)) {
    std::optional<StatementReading> reading;
    try {
      reading = counts.reading_of(file.name, file.path);
    } catch (const IrError&) {
      if (is_statement_file(file.path)) throw;
      continue;
    }
    json statement = {{"charges", reading->charges}, {"name", file.name}, {"rows", reading->rows}};
    if (reading->rows > 0 && reading->charges == 0) statement["why"] = reading->why;
    statements.push_back(std::move(statement));
    names.insert(file.name);
  }
  counts.keep_only(names);
  return statements;
}

// A detected item that the browser saw only on the vendor's public website
// and that is not installed.
bool is_website_only(const json& item) {
  auto browser = item.find("browser");
  if (browser == item.end()) return false;
  // value() refuses a "browser" that is not an object with the library's type error.
  // Read as an integer the library's way: a boolean counts as 0 or 1, a fraction is truncated.
  // The boolean is taken apart because where long long is the library's own integer
  // type (Windows), its reader of that type refuses booleans.
  const json visits = browser->value("visits", json(0));
  if (visits.is_boolean() ? visits.get<bool>() : visits.get<long long>() != 0) return false;
  return !item.contains("installed");
}

// The browser histories the scan found but could not read, each with its
// browser's name and the reader's reason.
json unread_history(const json& detected) {
  json unread = json::array();
  for (const json& source : member_or(detected, "sources", Empty<json>::array)) {
    if (source.is_object() && source.contains("error") && source.contains("browser")) {
      unread.push_back({{"browser", source.at("browser")}, {"error", source.at("error")}});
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

}  // namespace

json tool_list(const AppData& app) {
  json tools = json::array();
  std::set<std::string> detected_names;
  for (const json& item : member_or(app.detected, "detected", Empty<json>::array)) {
    std::string name = vendor_of(item);
    detected_names.insert(name);
    tools.push_back({{"added", false},
                     {"category", item.value("category", std::string())},
                     {"decision", decision_for(app.state, name)},
                     {"evidence", item.value("evidence", std::string())},
                     {"path", item.value("path", std::string("decide"))},
                     {"used", item.value("used", false)},
                     {"vendor", name},
                     {"website_only", is_website_only(item)}});
  }
  for (const json& added : member_or(app.state, "added", Empty<json>::array)) {
    std::string name = added.get<std::string>();
    if (detected_names.count(name) != 0) continue;
    tools.push_back(added_tool(app.catalog, name, decision_for(app.state, name)));
  }
  return tools;
}

namespace {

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

json state_view(AppData& app) {
  json view = members_before_statements(app);
  view["statements"] = stored_statements(statements_folder(app.data_dir), app.statement_counts);
  view.update(members_after_statements(app));
  return view;
}

std::string state_view_text(AppData& app) {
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
