#include "app/data_folder.hpp"

#include "app/durable_file.hpp"
#include "common/file_bytes.hpp"
#include "common/ir_error.hpp"
#include "common/utf8_path.hpp"

namespace trelm {

void write_file_atomic(const std::filesystem::path& target, std::string_view content) {
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  if (!write_synced(temporary, content)) throw IrError(path_utf8(target) + ": cannot write");
  std::filesystem::rename(temporary, target);
  sync_folder(target.parent_path());
}

nlohmann::json read_json_or(const std::filesystem::path& path, const nlohmann::json& fallback) {
  std::optional<std::string> text = read_file_bytes(path);
  if (!text) return fallback;
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  return value.is_discarded() ? fallback : value;
}

void load_state(AppData& app) {
  app.state = read_json_or(app.data_dir / "state.json", nlohmann::json::object());
  app.detected = read_json_or(app.data_dir / "detected.json", nlohmann::json::object());
}

void save_state(const AppData& app) { write_file_atomic(app.data_dir / "state.json", app.state.dump(1)); }

}  // namespace trelm
