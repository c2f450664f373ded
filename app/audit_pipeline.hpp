// The audit made from the person's stored work: the tools they included, the
// last scan's findings and sessions, and the uploaded statements, run through
// discovery, the activity logs, the audit plan and both renderers. Everything
// comes back as texts in memory and nothing is written: the report route
// stores the files and the descriptor. It reads AppData and the statement
// files, so the caller holds app.mutex; it keeps no state of its own.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/statement_files.hpp"

namespace trelm {

struct AppData;

struct ReportFile {
  std::string name;   // the file's name inside the report folder
  std::string label;  // how the page names the file
  std::string text;
};

struct AuditTexts {
  // Not empty: nothing was made, and this says why in the person's terms (no
  // tool is included, or the statements are in more than one currency).
  std::string refusal;
  std::vector<ReportFile> files;  // report.md, brief-for-your-ai.md, applications-log.csv, audit.json
  nlohmann::json event_data;      // the data of the "report" usage event
};

// Whether `name` is one of the four files of a report folder: the only names
// a report's list holds.
bool is_report_file_name(std::string_view name);

// The audit of `data` as of the day `as_of` ("%Y-%m-%d"), over the
// statements stored now. The engines' other errors and file-system errors
// while listing the statements are thrown.
AuditTexts make_audit(const AppData& data, const std::string& as_of);

// The same audit over `statements`, a listing of the statements folder
// (list_statement_files). A listed file that is gone by the time it is read
// is passed over.
AuditTexts make_audit(const AppData& data, const std::string& as_of, const StatementFiles& statements);

// The report descriptor that the state keeps and the page shows: the files'
// names and labels, the report folder as UTF-8, the report's Markdown and the
// stamp.
nlohmann::json report_descriptor(const std::vector<ReportFile>& files, const std::filesystem::path& folder,
                                 const std::string& stamp);

}  // namespace trelm
