// Name comparison and tool cost helpers shared by spend discovery and the
// audit plan. Pure functions, safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace trelm {

// Each ASCII letter lower-cased, each ASCII letter or digit kept, every other
// byte a space; the key has as many bytes as the text.
std::string name_key(std::string_view text);

// The entry's "cost"."monthly" when it is a JSON number, else 0.
double monthly_cost(const nlohmann::json& tool);

// ASCII only: bytes above 127 are neither letters nor digits, and keep their case.
inline bool ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with every ASCII capital lower-cased; other bytes unchanged.
inline std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace trelm
