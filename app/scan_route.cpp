// POST /api/scan: detection runs without the lock, since it can take seconds
// and reads only what never changes after start-up; only storing its result
// takes the lock. Two scans may run side by side: the later to store wins.
#include <httplib.h>

#include <chrono>
#include <string>
#include <utility>

#include "app/app_context.hpp"
#include "app/handlers.hpp"
#include "app/request_body.hpp"
#include "app/scan_event.hpp"
#include "app/state_change.hpp"
#include "common/dump_text.hpp"
#include "common/sorted_json.hpp"
#include "detect/detect.hpp"

namespace trelm {

using nlohmann::json;

void handle_scan(App& app, const httplib::Request& request, httplib::Response& response) {
  const json body = parse_json_body(request.body);
  DetectInputs inputs;
  inputs.catalog = app.data.catalog;
  inputs.browsers = body_member(body, "browsers", true);
  inputs.apps = body_member(body, "apps", true);
  inputs.history_files = app.options.test_history;
  inputs.apps_dirs = app.options.test_apps_dirs;
  inputs.as_of = app.options.test_as_of;
  inputs.window_days = kHistoryWindowDays;

  auto started = std::chrono::steady_clock::now();
  nlohmann::ordered_json document = detect(inputs);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  // The document runs to megabytes on a long history: convert and format it
  // before the lock, so that other requests wait only for the store. It is
  // converted without a round trip through its text, and given up to it.
  json detected = name_ordered(std::move(document));
  std::string detected_text = dump_text(detected, 1);
  json event_data = scan_event_data(detected, inputs.browsers, inputs.apps, seconds);

  // Stored as one change with the state that says a scan was made; the
  // last scan's document is freed once the lock is released.
  StateChange change(app);
  change.replace_detection(std::move(detected), std::move(detected_text));
  change.state()["scanned"] = true;
  change.save();
  change.record("scan", std::move(event_data));
  change.reply_with_view(response);
}

}  // namespace trelm
