/*
 * Parses outside JSON text only when its nesting is within the limit; any failure gives a
 * discarded value.
 */
#include "app/bounded_json.hpp"

namespace trelm {

nlohmann::json parse_bounded_json(std::string_view text) {
  if (json_nesting_depth(text) > kJsonDepthLimit) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

}  // namespace trelm
