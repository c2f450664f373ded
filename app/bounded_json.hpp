// Parsing JSON text that comes from outside the program's memory: a request's
// body or a file in the data folder. The library parses without recursion,
// but it copies and writes out a value recursively, so a value nested a few
// hundred thousand levels deep would exhaust the stack the first time it is
// copied or saved. No document the program makes or takes nests deeper than
// a few levels, so anything deeper is refused before it is parsed. Safe from
// any thread.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace trelm {

inline constexpr std::size_t kJsonDepthLimit = 64;

// The text parsed without raising on errors and without comments: a text that
// is not exactly one JSON value, or that nests arrays and objects deeper than
// kJsonDepthLimit, gives a discarded value. The depth is checked before
// parsing because the parser builds every level first: 32 MiB of "[" would
// cost gigabytes and many seconds before it failed.
nlohmann::json parse_bounded_json(std::string_view text);

}  // namespace trelm
