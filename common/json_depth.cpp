/*
 * Scans JSON text once, tracking whether it is inside a string so that brackets and commas there
 * are ignored, to find the deepest nesting and count separators; parsing is refused when that
 * depth passes the limit.
 */
#include "common/json_depth.hpp"

namespace trelm {

JsonOutline json_outline(std::string_view text) {
  JsonOutline outline;
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash, even a quote, is skipped.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      ++outline.marks;
      if (++depth > outline.deepest) outline.deepest = depth;
    } else if (c == ',') {
      ++outline.marks;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return outline;
}

std::size_t json_nesting_depth(std::string_view text) { return json_outline(text).deepest; }

nlohmann::json parse_json_within_depth(std::string_view text) {
  if (json_nesting_depth(text) > kJsonDepthLimit) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace trelm
