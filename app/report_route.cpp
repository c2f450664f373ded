// POST /api/report: the whole audit, under the lock from start to reply, so
// no other route sees a half-made report and the engines read a state that
// nothing changes meanwhile. The report's folder is put in place whole or not
// at all, and only then does the state name it.
#include <httplib.h>

#include <ctime>

#include "app/app_context.hpp"
#include "app/audit_pipeline.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/report_folder.hpp"
#include "app/state_change.hpp"
#include "common/clock_text.hpp"
#include "common/json_member.hpp"

namespace trelm {
namespace {

// A report the state could not be saved with is no report: its folder goes,
// unless the saved state names one of the same stamp (an audit in the same
// second), which that folder has replaced.
void remove_unsaved_report(const AppData& data, const std::filesystem::path& folder, const std::string& stamp) {
  if (member_or(data.state, "report", Empty<nlohmann::json>::object).value("stamp", std::string()) == stamp) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

void handle_report(App& app, const httplib::Request&, httplib::Response& response) {
  StateChange change(app);
  const AppData& data = change.data();
  const std::string as_of =
      app.options.test_as_of.empty() ? utc_time_text(std::time(nullptr), "%Y-%m-%d") : app.options.test_as_of;
  AuditTexts audit = make_audit(data, as_of);
  if (!audit.refusal.empty()) {
    send_json(response, {{"error", audit.refusal}}, 400);
    return;
  }

  const std::string stamp = stamp_now(app.options);
  const std::filesystem::path folder = report_folder(data.data_dir, stamp);
  nlohmann::json descriptor = report_descriptor(audit.files, folder, stamp);
  FolderFiles files;
  for (ReportFile& file : audit.files) files.emplace_back(file.name, std::move(file.text));
  write_folder_atomic(folder, files);
  change.state()["report"] = std::move(descriptor);
  try {
    change.save();
  } catch (const std::exception&) {
    remove_unsaved_report(data, folder, stamp);
    throw;
  }
  change.record("report", std::move(audit.event_data));
  send_json(response, data.state.at("report"), 200);
}

}  // namespace trelm
