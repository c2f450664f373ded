// POST /api/telemetry: the person's yes or no to anonymous usage data.
#include <httplib.h>

#include <mutex>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/request_body.hpp"
#include "app/state_view.hpp"
#include "app/usage_events.hpp"

namespace trelm {
namespace {

using nlohmann::json;

constexpr std::size_t kInstallIdLength = 32;

}  // namespace

void handle_telemetry(App& app, const httplib::Request& request, httplib::Response& response) {
  if (app.telemetry_url.empty()) {
    send_json(response, {{"error", "usage data is switched off in this build"}}, 400);
    return;
  }
  const json body = parse_json_body(request.body);
  if (!body.is_object() || !body.contains("consent") || !body.at("consent").is_boolean()) {
    send_json(response, {{"error", "consent: true or false"}}, 400);
    return;
  }
  const bool consent = body.at("consent").get<bool>();
  std::lock_guard<std::mutex> lock(app.mutex);
  json& telemetry = app.data.state["telemetry"];
  if (consent) {
    telemetry["consent"] = true;
    // A repeated yes keeps the id, so one person stays one install.
    if (!telemetry.contains("install")) telemetry["install"] = make_token().substr(0, kInstallIdLength);
    save_state(app.data);
    record_event(app, "start", json::object());
  } else {
    // The id goes with the yes: a later yes is a new, unlinked install.
    telemetry = {{"consent", false}};
    save_state(app.data);
    // What was queued under the old yes is never delivered.
    app.outbox.clear();
  }
  send_json(response, state_view(app.data), 200);
}

}  // namespace trelm
