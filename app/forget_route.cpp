// POST /api/forget: the person starts over. Only what this program saved in
// the data folder goes; anything else the person keeps there stays.
#include <httplib.h>

#include <mutex>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/state_view.hpp"
#include "app/statement_name.hpp"
#include "app/usage_events.hpp"
#include "common/utf8_path.hpp"

namespace trelm {

void handle_forget(App& app, const httplib::Request&, httplib::Response& response) {
  std::lock_guard<std::mutex> lock(app.mutex);
  // Queued while the old answer still stands, so a yes hears of the forget.
  record_event(app, "forget", nlohmann::json::object());
  const std::filesystem::path& folder = app.data.data_dir;
  std::error_code ignored;
  for (const std::filesystem::path& file : {state_file(folder), detection_file(folder)}) {
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(temporary_of(file), ignored);
  }
  // An upload left half-stored by a crash is the program's too.
  for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored)) {
    if (path_utf8(it->path().filename()).starts_with(kStagedUploadPrefix)) std::filesystem::remove(it->path(), ignored);
  }
  ignored.clear();
  // remove_all takes a link in these places away without following it.
  for (const std::filesystem::path& saved_folder : {statements_folder(folder), reports_folder(folder)}) {
    std::filesystem::remove_all(saved_folder, ignored);
  }
  app.data.statement_counts.clear();
  load_state(app.data);
  send_json(response, state_view(app.data), 200);
}

}  // namespace trelm
