// The data folder, the program's only lasting store, and AppData, its image
// in memory. Every write into the folder goes through write_file_atomic, so a
// file is always either its old or its new content. Callers hold the app's
// mutex; nothing here locks.
#pragma once

#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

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
  StatementCounts statement_counts;                    // of the files in "statements"
};

// The target holds exactly `content`, or an exception is thrown and the
// target is as it was: IrError "<target>: cannot write" when the temporary
// file cannot be written, the file-system error when a folder cannot be made
// or the rename fails.
void write_file_atomic(const std::filesystem::path& target, std::string_view content);

// The JSON value the file holds, or `fallback` when it cannot be read or is
// not exactly one JSON value.
nlohmann::json read_json_or(const std::filesystem::path& path, const nlohmann::json& fallback);

// Replaces state and detected with state.json and detected.json; never fails.
void load_state(AppData& app);

// Writes state to state.json with an indent of one space.
void save_state(const AppData& app);

}  // namespace trelm
