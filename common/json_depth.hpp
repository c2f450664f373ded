// How deep a JSON text nests, read without parsing it. The library parses
// without recursion, but it copies and writes out a value recursively, so a
// value nested a few hundred thousand levels deep would exhaust the stack the
// first time it is copied or written out. No document the program makes or
// takes nests deeper than a few levels, so a text from outside (a request's
// body, a stored file, a line of a statement) nesting deeper than
// kJsonDepthLimit is refused before it is parsed. Pure: safe from any thread.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

namespace trelm {

inline constexpr std::size_t kJsonDepthLimit = 64;

// What a JSON text holds outside its strings, counted in one pass without
// recursion and without parsing: the deepest nesting of arrays and objects,
// and its commas and opening brackets (at least the number of its values,
// less one). Unbalanced or malformed text is counted as it stands and left
// for the parser to refuse.
struct JsonOutline {
  std::size_t deepest = 0;
  std::size_t marks = 0;
};
JsonOutline json_outline(std::string_view text);

// json_outline(text).deepest.
std::size_t json_nesting_depth(std::string_view text);

// The text parsed without raising on errors and without comments: a text that
// is not exactly one JSON value, or that nests arrays and objects deeper than
// kJsonDepthLimit, gives a discarded value. The depth is checked before
// parsing because the parser builds every level first: 32 MiB of "[" would
// cost gigabytes and many seconds before it failed.
nlohmann::json parse_json_within_depth(std::string_view text);

}  // namespace trelm
