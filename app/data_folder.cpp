/*
 * Names the data folder's files and reads and writes its two stored documents, state.json and
 * detected.json. Each write is staged beside its target under a ".tmp" name, synced, then renamed
 * into place. A stored file that exists but holds no JSON object is renamed aside with an
 * ".unreadable-" mark and the stamp, and load_state turns each such move into a notice.
 */
#include "app/data_folder.hpp"

#include <ctime>
#include <system_error>

#include "app/stored_state.hpp"
#include "common/clock_text.hpp"
#include "common/durable_file.hpp"
#include "common/file_bytes.hpp"
#include "common/ir_error.hpp"
#include "common/json_depth.hpp"
#include "common/utf8_path.hpp"

namespace trelm {

namespace fs = std::filesystem;

std::filesystem::path state_file(const std::filesystem::path& data_dir) { return data_dir / "state.json"; }

std::filesystem::path detection_file(const std::filesystem::path& data_dir) { return data_dir / "detected.json"; }

std::filesystem::path statements_folder(const std::filesystem::path& data_dir) { return data_dir / "statements"; }

std::filesystem::path reports_folder(const std::filesystem::path& data_dir) { return data_dir / "reports"; }

std::filesystem::path report_folder(const std::filesystem::path& data_dir, const std::string& stamp) {
  return reports_folder(data_dir) / utf8_path(stamp);
}

// Position by position against kForm: a '0' there takes any digit and every other character must
// match exactly, so a 19-character text with a letter where a digit goes fails.
bool is_report_stamp(std::string_view text) {
  constexpr std::string_view kForm = "0000-00-00 00.00.00";
  if (text.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const bool fits = kForm[i] == '0' ? text[i] >= '0' && text[i] <= '9' : text[i] == kForm[i];
    if (!fits) return false;
  }
  return true;
}

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::string_view kUnreadableMark = ".unreadable-";

// Asks about the path itself, not what a link points to, so a dangling link still counts as taken;
// an error reads as absent.
bool exists_here(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// A file's new content, written whole beside it under its temporary name
// and forced to disk; place() puts it in the target's place. One never
// placed is removed.
class StagedFile {
 public:
  // The parent is created first, so a target in a folder not yet made can be staged.
  StagedFile(const fs::path& target, std::string_view content) : target_(target), temporary_(temporary_of(target)) {
    if (target.has_parent_path()) fs::create_directories(target.parent_path());
    if (!write_synced(temporary_, content)) throw IrError(path_utf8(target) + ": cannot write");
  }
  // Unless placed, the temporary is removed, so a throw between staging and placing leaves no
  // ".tmp" file behind.
  ~StagedFile() {
    std::error_code ignored;
    if (!placed_) fs::remove(temporary_, ignored);
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // placed_ is set only after the rename succeeds, so a rename that throws leaves the temporary to
  // the destructor; the folder sync makes the new name itself durable.
  void place() {
    fs::rename(temporary_, target_);
    placed_ = true;
    sync_folder(target_.parent_path());
  }

 private:
  fs::path target_;
  fs::path temporary_;
  bool placed_ = false;
};

// Moves an unreadable stored file aside, and returns where it is now.
fs::path keep_aside(const fs::path& file, const std::string& stamp) {
  // When the rename fails, the file stays where it was and its own path is returned, so the notice
  // names it as it is.
  const fs::path copy = unreadable_copy_of(file, stamp);
  std::error_code error;
  fs::rename(file, copy, error);
  if (error) return file;
  sync_folder(file.parent_path());
  return copy;
}

// Puts state.json's earlier bytes back, or removes it when there was none.
// Best effort: the error that called for it is the one to report.
void put_back(const fs::path& file, const std::optional<std::string>& earlier) {
  try {
    if (earlier) {
      write_file_atomic(file, *earlier);
    } else {
      std::error_code ignored;
      fs::remove(file, ignored);
    }
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string stamp_now(const AppOptions& options) {
  if (!options.test_stamp.empty()) return options.test_stamp;
  return local_time_text(std::time(nullptr), "%Y-%m-%d %H.%M.%S");
}

// Tries the marked name, then adds "-2", "-3" and so on until a name is free: with stamp S, a
// second unreadable state file in the same second becomes "state.json.unreadable-S-2".
fs::path unreadable_copy_of(const fs::path& file, const std::string& stamp) {
  fs::path first = file;
  first += utf8_path(std::string(kUnreadableMark) + stamp);
  fs::path copy = first;
  for (int number = 2; exists_here(copy); ++number) {
    copy = first;
    copy += "-" + std::to_string(number);
  }
  return copy;
}

bool is_unreadable_copy_name(std::string_view file_name) {
  for (const fs::path& stored : {state_file({}), detection_file({})}) {
    const std::string prefix = path_utf8(stored) + std::string(kUnreadableMark);
    if (file_name.starts_with(prefix)) return true;
  }
  return false;
}

std::filesystem::path temporary_of(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += kTemporarySuffix;
  return temporary;
}

bool is_temporary_name(std::string_view file_name) { return file_name.ends_with(kTemporarySuffix); }

void write_file_atomic(const std::filesystem::path& target, std::string_view content) {
  StagedFile(target, content).place();
}

// A missing file and text that fails to parse both give the fallback; a parsed value of another
// type is returned as it is.
nlohmann::json read_json_or(const std::filesystem::path& path, const nlohmann::json& fallback) {
  std::optional<std::string> text = read_file_bytes(path);
  if (!text) return fallback;
  nlohmann::json value = parse_json_within_depth(*text);
  return value.is_discarded() ? fallback : value;
}

StoredDocument read_stored_document(const fs::path& file, const std::string& stamp) {
  StoredDocument document;
  std::error_code error;
  // symlink_status does not follow a link, so only a real file here is ever renamed aside.
  if (!fs::is_regular_file(fs::symlink_status(file, error))) {
    // None, or none the program wrote (a link, a folder): nothing to move.
    nlohmann::json value = read_json_or(file, nlohmann::json::object());
    if (value.is_object()) document.value = std::move(value);
    return document;
  }
  const std::optional<std::string> text = read_file_bytes(file);
  // An empty file reads as no document and stays in place.
  if (text && text->empty()) return document;
  if (text) {
    nlohmann::json value = parse_json_within_depth(*text);
    if (value.is_object()) {
      document.value = std::move(value);
      return document;
    }
  }
  // Reached by a failed read or by text that is not a JSON object.
  document.kept = keep_aside(file, stamp);
  return document;
}

// Both files are read, and any unreadable one is moved aside, before app changes; notices are
// cleared so that only this load's are shown.
void load_state(AppData& app, const std::string& stamp) {
  StoredDocument state = read_stored_document(state_file(app.data_dir), stamp);
  StoredDocument detected = read_stored_document(detection_file(app.data_dir), stamp);
  app.notices.clear();
  if (!state.kept.empty()) {
    app.notices.push_back("Trelm couldn't read the choices it had saved; the file was kept as " +
                          path_utf8(state.kept.filename()));
  }
  if (!detected.kept.empty()) {
    app.notices.push_back("Trelm couldn't read its last scan; the file was kept as " +
                          path_utf8(detected.kept.filename()));
  }
  app.state = std::move(state.value);
  drop_mistyped_state_members(app.state);
  app.detected = std::move(detected.value);
  drop_mistyped_detection_members(app.detected);
}

void save_state(const AppData& app) { save_documents(app.data_dir, app.state); }

// With scan text, the scan is staged first, state.json is placed, and the scan is placed last; if
// that last rename throws, state.json's earlier bytes are put back and the error is rethrown.
void save_documents(const fs::path& data_dir, const nlohmann::json& state,
                    std::optional<std::string_view> detection_text) {
  const fs::path state_path = state_file(data_dir);
  if (!detection_text) {
    write_file_atomic(state_path, state.dump(1));
    return;
  }
  StagedFile detection(detection_file(data_dir), *detection_text);
  const std::optional<std::string> earlier = read_file_bytes(state_path);
  write_file_atomic(state_path, state.dump(1));
  try {
    detection.place();
  } catch (const std::exception&) {
    put_back(state_path, earlier);
    throw;
  }
}

std::filesystem::path lock_file(const std::filesystem::path& data_dir) { return data_dir / "trelm.lock"; }

std::filesystem::path launch_folder(const std::filesystem::path& data_dir) { return data_dir / "launch"; }

std::filesystem::path launch_file(const std::filesystem::path& data_dir) {
  return launch_folder(data_dir) / "open.html";
}

}  // namespace trelm
