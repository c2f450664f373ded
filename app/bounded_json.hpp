// Parsing JSON text that comes from outside the program's memory: a request's
// body or a file in the data folder, refused when it nests deeper than
// kJsonDepthLimit (common/json_depth.hpp says why). Safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "common/json_depth.hpp"

namespace trelm {

// The text parsed without raising on errors and without comments: a text that
// is not exactly one JSON value, or that nests arrays and objects deeper than
// kJsonDepthLimit, gives a discarded value. The depth is checked before
// parsing because the parser builds every level first: 32 MiB of "[" would
// cost gigabytes and many seconds before it failed.
nlohmann::json parse_bounded_json(std::string_view text);

}  // namespace trelm
