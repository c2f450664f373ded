/*
 * Builds lower-case comparison keys for names and reads a tool's monthly cost, which is zero
 * whenever a level is missing or mistyped.
 */
#include "common/names.hpp"

namespace trelm {

std::string name_key(std::string_view text) {
  // Example: "Ab-1" gives "ab 1", the hyphen becoming a space.
  std::string key(text.size(), ' ');
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = ascii_lower(text[i]);
    if (ascii_alnum(static_cast<unsigned char>(c))) key[i] = c;
  }
  return key;
}

double monthly_cost(const nlohmann::json& tool) {
  if (!tool.is_object()) return 0.0;
  auto cost = tool.find("cost");
  if (cost == tool.end() || !cost->is_object()) return 0.0;
  auto monthly = cost->find("monthly");
  if (monthly == cost->end() || !monthly->is_number()) return 0.0;
  return monthly->get<double>();
}

}  // namespace trelm
