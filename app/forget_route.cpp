// POST /api/forget: the person starts over. Only what this program saved in
// the data folder goes; anything else the person keeps there stays.
#include <httplib.h>

#include <mutex>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/state_view.hpp"
#include "app/usage_events.hpp"

namespace trelm {

void handle_forget(App& app, const httplib::Request&, httplib::Response& response) {
  std::lock_guard<std::mutex> lock(app.mutex);
  // Queued while the old answer still stands, so a yes hears of the forget.
  record_event(app, "forget", nlohmann::json::object());
  const std::filesystem::path& folder = app.data.data_dir;
  std::error_code ignored;
  for (const char* file : {"state.json", "detected.json", "state.json.tmp", "detected.json.tmp"}) {
    std::filesystem::remove(folder / file, ignored);
  }
  // remove_all takes a link in these places away without following it.
  for (const char* saved_folder : {"statements", "reports"}) std::filesystem::remove_all(folder / saved_folder, ignored);
  load_state(app.data);
  send_json(response, state_view(app.data), 200);
}

}  // namespace trelm
