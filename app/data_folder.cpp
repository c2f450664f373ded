#include "app/data_folder.hpp"

#include "app/stored_state.hpp"
#include "common/durable_file.hpp"
#include "common/file_bytes.hpp"
#include "common/ir_error.hpp"
#include "common/json_depth.hpp"
#include "common/utf8_path.hpp"

namespace trelm {

std::filesystem::path state_file(const std::filesystem::path& data_dir) { return data_dir / "state.json"; }

std::filesystem::path detection_file(const std::filesystem::path& data_dir) { return data_dir / "detected.json"; }

std::filesystem::path statements_folder(const std::filesystem::path& data_dir) { return data_dir / "statements"; }

std::filesystem::path reports_folder(const std::filesystem::path& data_dir) { return data_dir / "reports"; }

std::filesystem::path report_folder(const std::filesystem::path& data_dir, const std::string& stamp) {
  return reports_folder(data_dir) / utf8_path(stamp);
}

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
}  // namespace

std::filesystem::path temporary_of(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += kTemporarySuffix;
  return temporary;
}

bool is_temporary_name(std::string_view file_name) { return file_name.ends_with(kTemporarySuffix); }

void write_file_atomic(const std::filesystem::path& target, std::string_view content) {
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  const std::filesystem::path temporary = temporary_of(target);
  if (!write_synced(temporary, content)) throw IrError(path_utf8(target) + ": cannot write");
  std::filesystem::rename(temporary, target);
  sync_folder(target.parent_path());
}

nlohmann::json read_json_or(const std::filesystem::path& path, const nlohmann::json& fallback) {
  std::optional<std::string> text = read_file_bytes(path);
  if (!text) return fallback;
  nlohmann::json value = parse_json_within_depth(*text);
  return value.is_discarded() ? fallback : value;
}

void load_state(AppData& app) {
  app.state = read_json_or(state_file(app.data_dir), nlohmann::json::object());
  drop_mistyped_state_members(app.state);
  app.detected = read_json_or(detection_file(app.data_dir), nlohmann::json::object());
  drop_mistyped_detection_members(app.detected);
}

void save_state(const AppData& app) { write_file_atomic(state_file(app.data_dir), app.state.dump(1)); }

std::filesystem::path lock_file(const std::filesystem::path& data_dir) { return data_dir / "trelm.lock"; }

std::filesystem::path launch_folder(const std::filesystem::path& data_dir) { return data_dir / "launch"; }

std::filesystem::path launch_file(const std::filesystem::path& data_dir) {
  return launch_folder(data_dir) / "open.html";
}

}  // namespace trelm
