// POST /api/telemetry: the person's yes or no to anonymous usage data.
#include <httplib.h>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/request_body.hpp"
#include "app/state_change.hpp"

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
  StateChange change(app);
  json& telemetry = change.state()["telemetry"];
  if (consent) {
    telemetry["consent"] = true;
    // A repeated yes keeps the id, so one person stays one install.
    if (!telemetry.contains("install")) telemetry["install"] = make_token().substr(0, kInstallIdLength);
    change.save();
    change.record("start", json::object());
  } else {
    // The id goes with the yes: a later yes is a new, unlinked install.
    telemetry = {{"consent", false}};
    change.save();
    // What was queued under the old yes is never delivered.
    change.drop_queued_events();
  }
  change.reply_with_view(response);
}

}  // namespace trelm
