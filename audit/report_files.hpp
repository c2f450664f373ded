// The names of the four files of a report folder: the app writes them under
// these names, and the report points the person at the brief by its name.
// Constants only: safe from any thread.
#pragma once

namespace trelm {

inline constexpr const char* kReportFile = "report.md";                      // render_report
inline constexpr const char* kBriefFile = "brief-for-your-ai.md";            // render_brief
inline constexpr const char* kApplicationsLogFile = "applications-log.csv";  // build_logs' applications log
inline constexpr const char* kAuditFile = "audit.json";                      // the audit document itself

// The four names a report folder holds: the only files /api/file serves.
inline constexpr const char* kReportFolderFiles[] = {kReportFile, kBriefFile, kApplicationsLogFile, kAuditFile};

}  // namespace trelm
