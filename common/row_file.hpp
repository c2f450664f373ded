// What the two readers of row files (rows.cpp and row_fields.cpp) share:
// which kind a file is read as and how opening it fails. Internal to common/.
#pragma once

#include <filesystem>

#include "common/ir_error.hpp"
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

}  // namespace trelm
