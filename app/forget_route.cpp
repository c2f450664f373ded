// POST /api/forget: the person starts over. Only what this program saved in
// the data folder goes; anything else the person keeps there stays.
#include <httplib.h>

#include <string>
#include <vector>

#include "app/app_context.hpp"
#include "app/handlers.hpp"
#include "app/incoming_uploads.hpp"
#include "app/saved_files.hpp"
#include "app/state_change.hpp"
#include "common/ir_error.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

std::string still_there_message(const std::vector<std::filesystem::path>& remaining) {
  std::string message = "Trelm could not delete everything it saved; still there:";
  for (std::size_t k = 0; k < remaining.size(); ++k) message += (k == 0 ? " " : ", ") + path_utf8(remaining[k]);
  return message;
}

}  // namespace

void handle_forget(App& app, const httplib::Request&, httplib::Response& response) {
  StateChange change(app);
  const AppData& data = change.data();
  // Queued while the old answer still stands, so a yes hears of the forget.
  change.record("forget", nlohmann::json::object());
  const std::vector<std::filesystem::path> remaining = remove_saved_files(
      data.data_dir, [&app](const std::filesystem::path& staged) { return app.incoming_uploads.in_use(staged); });
  data.statement_counts.clear();
  // What could not be removed is read again, so memory matches the folder.
  change.reload();
  // Saying 200 while files remain would tell the person their data is gone.
  if (!remaining.empty()) throw IrError(still_there_message(remaining));
  change.reply_with_view(response);
}

}  // namespace trelm
