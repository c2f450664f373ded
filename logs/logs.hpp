// The activity-log engine: from recorded calls, sign-in files and browser
// sessions it builds the applications log (one row per span of use of an app
// by someone) and the calls log (one row per recorded call), both as CSV.
// It reads only the sign-in files it is given and keeps nothing between
// calls, so it is safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <string>

#include "common/inputs.hpp"

namespace trelm {

struct LogFiles {
  std::string apps_csv;          // header line, then one line per row, each ended by "\n"
  std::string calls_csv;         // the same form
  std::uint64_t apps_rows = 0;   // header not counted
  std::uint64_t calls_rows = 0;  // header not counted
};

// Throws IrError when a sign-in file cannot be opened, and the JSON library's
// type error when a recording or a session is not an object.
LogFiles build_logs(const LogInputs& inputs);

}  // namespace trelm
