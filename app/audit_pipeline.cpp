#include "app/audit_pipeline.hpp"

#include <set>

#include "app/data_folder.hpp"
#include "app/statement_files.hpp"
#include "app/tool_choices.hpp"
#include "app/tool_list.hpp"
#include "app/vendor_names.hpp"
#include "audit/audit.hpp"
#include "audit/audit_json.hpp"
#include "audit/decision_kinds.hpp"
#include "audit/render.hpp"
#include "audit/report_files.hpp"
#include "common/inputs.hpp"
#include "common/ir_error.hpp"
#include "common/json_member.hpp"
#include "common/sorted_json.hpp"
#include "common/utf8_path.hpp"
#include "discover/discover.hpp"
#include "logs/logs.hpp"

namespace trelm {
namespace {

using nlohmann::json;

// Discovery over the listed statements. A statement removed or replaced by
// hand after the listing fails its reading with IrError; discovery then runs
// again without every listed file that is gone, and only an error that no
// such file explains reaches the caller. Discovery keeps nothing between
// calls, so a second run is as the first would have been without the file.
nlohmann::ordered_json discover_passing_over_gone(DiscoverInputs& inputs) {
  for (;;) {
    try {
      return discover_without_unknown(inputs);
    } catch (const IrError&) {
      const std::size_t listed = inputs.expenses.size();
      std::erase_if(inputs.expenses, [](const std::filesystem::path& path) { return !is_statement_file(path); });
      if (inputs.expenses.size() == listed) throw;
    }
  }
}

json entries_of_included(const json& document, const char* key, const std::set<std::string>& included) {
  json kept = json::array();
  const json none = json::array();
  for (const json& entry : member_or(document, key, none)) {
    if (included.count(vendor_of(entry)) != 0) kept.push_back(entry);
  }
  return kept;
}

// How many of the plan's decisions are of each kind the report event counts,
// every kind present, at 0 when the plan has none of it.
json decision_counts(const AuditJson& audit) {
  json counts = {{kBuildDecision, 0}, {kKeepDecision, 0}, {kCancelDecision, 0}, {kConsolidateDecision, 0}};
  for (const AuditJson& decision : member_or(audit, "decisions", Empty<AuditJson>::array)) {
    const std::string kind = decision.value("decision", std::string());
    if (counts.contains(kind)) counts[kind] = counts[kind].get<long long>() + 1;
  }
  return counts;
}

json report_event_data(const AppData& data, const json& tools, std::size_t included, bool statement,
                       const AuditJson& audit) {
  long long skipped = 0, personal = 0, added_known = 0, added_unknown = 0;
  json vendors = json::array();
  for (const json& tool : tools) {
    const std::string decision = tool.value("decision", std::string());
    if (decision == kExcludeChoice) ++skipped;
    if (decision == kPersonalChoice) ++personal;
    const bool known = !catalog_vendor_name(data, vendor_of(tool)).empty();
    if (tool.value("added", false)) {
      ++(known ? added_known : added_unknown);
      if (!known) continue;
    }
    if (known && decision == kIncludeChoice) vendors.push_back(vendor_of(tool));
  }
  json event = decision_counts(audit);
  event.update({{"added_known", added_known},
                {"added_unknown", added_unknown},
                {"included", included},
                {"personal", personal},
                {"skipped", skipped},
                {"stages", member_or(audit, "stages", Empty<AuditJson>::array).size()},
                {"statement", statement},
                {"vendors", std::move(vendors)}});
  return event;
}

}  // namespace

bool is_report_file_name(std::string_view name) {
  for (const char* file : kReportFolderFiles) {
    if (name == file) return true;
  }
  return false;
}

AuditTexts make_audit(const AppData& data, const std::string& as_of) {
  return make_audit(data, as_of, list_statement_files(statements_folder(data.data_dir)));
}

AuditTexts make_audit(const AppData& data, const std::string& as_of, const StatementFiles& statements) {
  const json tools = tool_list(data);
  std::set<std::string> included;
  std::set<std::string> others;
  for (const json& tool : tools) {
    std::string vendor = tool.at("vendor").get<std::string>();
    (tool.value("decision", std::string()) == kIncludeChoice ? included : others).insert(std::move(vendor));
  }
  if (included.empty()) return {"include at least one tool", {}, json()};

  // The scan's entries of the included vendors, then the included tools added by hand.
  json detected = {{"detected", entries_of_included(data.detected, "detected", included)}};
  for (const json& tool : tools) {
    if (tool.value("added", false) && included.count(vendor_of(tool)) != 0) {
      detected["detected"].push_back({{"added", true}, {"vendor", tool["vendor"]}});
    }
  }

  DiscoverInputs discover_inputs;
  discover_inputs.catalog = data.catalog;
  for (const StatementFile& statement : statements) discover_inputs.expenses.push_back(statement.path);
  discover_inputs.detected = std::move(detected);
  discover_inputs.exclude.assign(others.begin(), others.end());
  discover_inputs.as_of = as_of;
  discover_inputs.window_days = kActiveUserWindowDays;
  // The audit takes discovery's document with its keys in name order and
  // without the merchants and apps it could not place (the list is not made
  // at all), so unrelated purchases never reach the brief.
  json discovered;
  try {
    discovered = name_ordered(discover_passing_over_gone(discover_inputs));
  } catch (const MixedCurrencies& refusal) {
    // The person's statements as given: theirs to convert, not a failure.
    return {refusal.what(), {}, json()};
  }

  LogInputs log_inputs;
  log_inputs.sessions = entries_of_included(data.detected, "sessions", included);
  LogFiles logs = build_logs(log_inputs);

  AuditInputs audit_inputs;
  audit_inputs.discovered = std::move(discovered);
  audit_inputs.renewal_window_days = kRenewalWindowDays;
  audit_inputs.logs = {{"apps", {{"file", kApplicationsLogFile}, {"rows", logs.apps_rows}}}};
  const AuditJson audit = build_audit(audit_inputs);

  AuditTexts made;
  made.files.push_back({kReportFile, "Your report", render_report(audit)});
  made.files.push_back({kBriefFile, "The brief for your AI", render_brief(audit)});
  made.files.push_back({kApplicationsLogFile, "The applications log", std::move(logs.apps_csv)});
  made.files.push_back({kAuditFile, "Everything, as data (JSON)", audit.dump(1)});
  made.event_data = report_event_data(data, tools, included.size(), !discover_inputs.expenses.empty(), audit);
  return made;
}

json report_descriptor(const std::vector<ReportFile>& files, const std::filesystem::path& folder,
                       const std::string& stamp) {
  json listed = json::array();
  std::string markdown;
  for (const ReportFile& file : files) {
    listed.push_back({{"label", file.label}, {"name", file.name}});
    if (file.name == kReportFile) markdown = file.text;
  }
  return {
      {"files", std::move(listed)}, {"folder", path_utf8(folder)}, {"markdown", std::move(markdown)}, {"stamp", stamp}};
}

}  // namespace trelm
