// POST /api/statement and POST /api/statement/remove: the card and bank
// statements kept in the data folder's "statements" folder.
#include <httplib.h>

#include <future>
#include <string>

#include "app/app_context.hpp"
#include "app/gate.hpp"
#include "app/handlers.hpp"
#include "app/own_folder.hpp"
#include "app/request_body.hpp"
#include "app/state_change.hpp"
#include "app/statement_name.hpp"
#include "common/durable_file.hpp"
#include "common/ir_error.hpp"
#include "common/utf8_path.hpp"
#include "discover/statement_charges.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An upload waits beside the statements folder, not in it, until its rows
// are counted: one left there by a crash is then never listed or read as a
// statement. The name still ends as the stored one does, so the row reader
// reads it exactly as it will read the stored statement.
fs::path staging_path(const fs::path& folder, const std::string& file) {
  return folder.parent_path() / utf8_path(std::string(kStagedUploadPrefix) + file);
}

// Removes the staged upload on every way out except a finished rename.
class StagedFile {
 public:
  explicit StagedFile(fs::path path) : path_(std::move(path)) {}
  ~StagedFile() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const fs::path& path() const { return path_; }
  void discard() {
    fs::remove(path_);
    path_.clear();
  }
  void move_to(const fs::path& target) {
    fs::rename(path_, target);
    path_.clear();
  }

 private:
  fs::path path_;
};

// The upload is checked before it replaces anything, so a refused file never
// costs the person a statement already stored under the same name. When
// the content holds no rows, the folder is as it was. The reading is that
// of the stored file, which the state view then need not make.
StatementReading store_statement(const fs::path& folder, const std::string& file, const std::string& content) {
  const fs::path target = folder / utf8_path(file);
  make_own_folder(folder);
  StagedFile staged(staging_path(folder, file));
  // The rows are counted from the body while it is written and forced to
  // the disk: the two take about as long, and neither changes the body.
  std::future<StatementReading> counted = std::async(std::launch::async | std::launch::deferred, [&staged, &content] {
    return read_statement_content(staged.path(), content);
  });
  const bool written = write_synced(staged.path(), content);
  StatementReading reading = counted.get();
  if (!written) throw IrError(path_utf8(target) + ": cannot write");
  if (reading.rows == 0) {
    staged.discard();
    return reading;
  }
  staged.move_to(target);
  sync_folder(folder);
  return reading;
}

}  // namespace

void handle_statement(App& app, const httplib::Request& request, httplib::Response& response) {
  const std::string name = request.has_param("name") ? request.get_param_value("name") : "statement.csv";
  const std::string file = statement_file_name(name);
  StateChange change(app);
  const fs::path folder = statements_folder(change.data().data_dir);
  StatementReading reading = store_statement(folder, file, request.body);
  if (reading.rows == 0) {
    const std::string cause = reading.why.empty() ? "" : ". " + reading.why;
    send_json(response,
              {{"error", file + ": no rows Trelm can read (a CSV with a date, a description and an amount)" + cause}},
              400);
    return;
  }
  change.data().statement_counts.keep(file, folder / utf8_path(file), std::move(reading));
  change.reply_with_view(response);
}

void handle_statement_remove(App& app, const httplib::Request& request, httplib::Response& response) {
  const json body = parse_json_body(request.body);
  const std::string file = statement_file_name(body_member(body, "name", std::string()));
  StateChange change(app);
  const fs::path folder = statements_folder(change.data().data_dir);
  // A linked folder is not the program's: nothing in it is listed, and
  // nothing there is removed either.
  std::error_code ignored;
  if (!is_link(folder)) std::filesystem::remove(folder / utf8_path(file), ignored);
  change.data().statement_counts.drop(file);
  change.reply_with_view(response);
}

}  // namespace trelm
