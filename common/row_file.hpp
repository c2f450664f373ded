// What the two readers of row files (rows.cpp and row_fields.cpp) share:
// which kind a file is read as, how opening it fails, and how a JSON Lines
// line is parsed. Internal to common/.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/ir_error.hpp"
#include "common/json_depth.hpp"
#include "common/line_reader.hpp"
#include "common/utf8_path.hpp"

namespace trelm {

// CSV when the extension is ".csv" exactly (".CSV" is not); JSON Lines otherwise.
inline bool is_csv_file(const std::filesystem::path& path) { return path.extension() == ".csv"; }

// The file's lines; throws IrError "<path>: cannot open".
inline LineReader open_row_file(const std::filesystem::path& path) {
  LineReader reader(path);
  if (!reader.is_open()) throw IrError(path_utf8(path) + ": cannot open");
  return reader;
}

// The line's JSON value, or a discarded one when the line is not exactly one
// value or nests deeper than kJsonDepthLimit: such a line is no row, as a
// malformed one is not, since a row nested that deep would exhaust the stack
// the first time it is copied or written out.
inline nlohmann::json parse_json_line(std::string_view line) {
  if (json_nesting_depth(line) > kJsonDepthLimit) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
}

}  // namespace trelm
