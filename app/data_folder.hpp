// The data folder, the program's only lasting store, and AppData, its image
// in memory. Every write into the folder goes through write_file_atomic, so a
// file is always either its old or its new content. Callers hold the app's
// mutex; nothing here locks.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/statement_counts.hpp"

namespace trelm {

struct AppData {
  std::filesystem::path data_dir;
  nlohmann::json catalog;
  nlohmann::json state = nlohmann::json::object();     // state.json
  nlohmann::json detected = nlohmann::json::object();  // detected.json
  // Not stored: set at start-up when this run has no usage-data endpoint, so
  // the page neither asks for consent nor offers to switch it.
  bool telemetry_off = false;
  // Not stored: what loading said of a stored file it could not read and
  // kept aside, one sentence each, for the page to show once.
  std::vector<std::string> notices;
  // What the state view keeps of its own making, so that a view made from a
  // const AppData, as a route that only reads has, can keep it too. The
  // counts lock themselves: they are read outside the mutex too.
  mutable StatementCounts statement_counts;  // of the files in "statements"
  // The state view's text on either side of its "statements" member, kept by
  // GET /api/state until a change of the state ends (app/state_change.hpp).
  struct ViewText {
    std::string before_statements, after_statements;
  };
  mutable std::optional<ViewText> kept_view;
};

// The data folder's layout: every name the program saves under it comes from
// here, so that the routes, forget and the tests' expectations agree.
std::filesystem::path state_file(const std::filesystem::path& data_dir);         // state.json
std::filesystem::path detection_file(const std::filesystem::path& data_dir);     // detected.json
std::filesystem::path statements_folder(const std::filesystem::path& data_dir);  // one file per statement
std::filesystem::path reports_folder(const std::filesystem::path& data_dir);     // one folder per audit
// The folder of the audit made at `stamp` (a UTF-8 text), inside the reports folder.
// Only a stamp of is_report_stamp's form names a folder there.
std::filesystem::path report_folder(const std::filesystem::path& data_dir, const std::string& stamp);
// The local time in is_report_stamp's form, or the options' test stamp when
// they give one: the name of a report's folder, and the end of a kept file's.
std::string stamp_now(const AppOptions& options);
// Where a stored file that could not be read is kept, beside it, so that no
// save overwrites it: "<file>.unreadable-<stamp>", followed by "-2", "-3"...
// when that name is taken.
std::filesystem::path unreadable_copy_of(const std::filesystem::path& file, const std::string& stamp);
// Whether a name in the data folder is such a kept file's.
bool is_unreadable_copy_name(std::string_view file_name);
// Where write_file_atomic writes before it renames: the target's whole path
// followed by ".tmp", beside the target.
std::filesystem::path temporary_of(const std::filesystem::path& target);
// Whether a name in the data folder is such a temporary one.
bool is_temporary_name(std::string_view file_name);

// The target holds exactly `content`, or an exception is thrown and the
// target is as it was: IrError "<target>: cannot write" when the temporary
// file cannot be written, the file-system error when a folder cannot be made
// or the rename fails (the temporary file is removed then).
void write_file_atomic(const std::filesystem::path& target, std::string_view content);

// The JSON value the file holds, or `fallback` when it cannot be read, is
// not exactly one JSON value, or nests deeper than any document the program
// writes (parse_json_within_depth).
nlohmann::json read_json_or(const std::filesystem::path& path, const nlohmann::json& fallback);

// What a stored document reads as: an object, empty when there is no file.
// A regular file that cannot be read, is not JSON (a byte that is not UTF-8,
// a number past a double's range), nests too deep or holds anything but an
// object reads as empty too, but is first moved to unreadable_copy_of(file,
// stamp), whose path `kept` then holds (the file's own when the move fails).
// An empty file holds nothing to keep.
struct StoredDocument {
  nlohmann::json value = nlohmann::json::object();
  std::filesystem::path kept;
};
StoredDocument read_stored_document(const std::filesystem::path& file, const std::string& stamp);

// Replaces state and detected with state.json and detected.json, without
// their members of the wrong type (app/stored_state.hpp), and notices with a
// sentence for each file kept aside (read_stored_document, `stamp` naming the
// copy); never fails.
void load_state(AppData& app, const std::string& stamp);

// Writes state to state.json with an indent of one space.
void save_state(const AppData& app);

// Writes `state` to state.json as save_state does and, when a detection text
// is given, that text to detected.json, as one change: both files hold their
// new text, or an exception is thrown and both are as they were. Each is
// written whole beside its target before either takes its place; when
// state.json has taken its place and detected.json cannot, state.json gets
// its earlier bytes back. Every file stays whole: a crash between the two
// leaves the new state beside the last scan, and the new scan staged for the
// start-up sweep to remove.
void save_documents(const std::filesystem::path& data_dir, const nlohmann::json& state,
                    std::optional<std::string_view> detection_text = std::nullopt);

// Files of the running program, never saved data, so forget leaves them:
// the file whose lock keeps a second program away from the folder, and the
// page that forwards the browser to this run's address (its folder goes when
// the program stops).
std::filesystem::path lock_file(const std::filesystem::path& data_dir);      // trelm.lock
std::filesystem::path launch_folder(const std::filesystem::path& data_dir);  // launch
std::filesystem::path launch_file(const std::filesystem::path& data_dir);    // launch/open.html

}  // namespace trelm
