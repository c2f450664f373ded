// POST /api/report: the whole audit, under the lock from start to reply, so
// no other route sees a half-made report and the engines read a state that
// nothing changes meanwhile. Files are written one by one; a failure leaves
// those written so far and the previous report in the state.
#include <httplib.h>

#include <ctime>
#include <mutex>

#include "app/app_context.hpp"
#include "app/audit_pipeline.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/usage_events.hpp"
#include "common/clock_text.hpp"
#include "common/utf8_path.hpp"

namespace trelm {

void handle_report(App& app, const httplib::Request&, httplib::Response& response) {
  std::lock_guard<std::mutex> lock(app.mutex);
  AppData& data = app.data;
  const std::string as_of =
      app.options.test_as_of.empty() ? utc_time_text(std::time(nullptr), "%Y-%m-%d") : app.options.test_as_of;
  AuditTexts audit = make_audit(data, as_of);
  if (!audit.refusal.empty()) {
    send_json(response, {{"error", audit.refusal}}, 400);
    return;
  }

  const std::string stamp = local_time_text(std::time(nullptr), "%Y-%m-%d %H.%M.%S");
  const std::filesystem::path folder = report_folder(data.data_dir, stamp);
  for (const ReportFile& file : audit.files) write_file_atomic(folder / utf8_path(file.name), file.text);
  data.state["report"] = report_descriptor(audit.files, folder, stamp);
  record_event(app, "report", std::move(audit.event_data));
  save_state(data);
  send_json(response, data.state["report"], 200);
}

}  // namespace trelm
