// GET /api/state, which only reads, and GET /api/telemetry/outbox, which
// hands the page the queued usage events and empties the queue.
#include <httplib.h>

#include <mutex>
#include <string>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/state_view.hpp"

namespace trelm {

void handle_state(const App& app, const httplib::Request&, httplib::Response& response) {
  count_statements(app.data);
  std::string view;
  {
    std::lock_guard<std::mutex> lock(app.mutex);
    view = state_view_text(app.data);
  }
  response.status = 200;
  response.set_content(view, "application/json");
}

void handle_outbox(App& app, const httplib::Request&, httplib::Response& response) {
  std::lock_guard<std::mutex> lock(app.mutex);
  nlohmann::json events = nlohmann::json::array();
  for (nlohmann::json& event : app.outbox) events.push_back(std::move(event));
  app.outbox.clear();
  send_json(response,
            {{"events", std::move(events)},
             {"url", app.telemetry_url.empty() ? nlohmann::json() : nlohmann::json(app.telemetry_url)}},
            200);
}

}  // namespace trelm
