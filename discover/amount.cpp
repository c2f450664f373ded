#include "discover/amount.hpp"

#include <cstdlib>
#include <string>

#include "discover/c_space.hpp"

namespace trelm {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits of a grouped number ("1,234,567.89" gives "1234567.89"), when the
// text from `at` has that shape: one to three digits, one or more groups of a
// comma and exactly three digits, then optionally "." and digits. Sets `end`
// to the first byte after it.
std::optional<std::string> grouped_number(std::string_view text, std::size_t at, std::size_t& end) {
  std::string digits;
  std::size_t i = at;
  while (i < text.size() && is_digit(text[i])) digits += text[i++];
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  std::size_t groups = 0;
  while (i + 4 <= text.size() && text[i] == ',' && is_digit(text[i + 1]) && is_digit(text[i + 2]) &&
         is_digit(text[i + 3]) && (i + 4 == text.size() || !is_digit(text[i + 4]))) {
    digits.append(text.substr(i + 1, 3));
    i += 4;
    ++groups;
  }
  if (groups == 0) return std::nullopt;
  if (i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
    digits += '.';
    ++i;
    while (i < text.size() && is_digit(text[i])) digits += text[i++];
  }
  end = i;
  return digits;
}

bool comma_then_digit(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && text[at] == ',' && is_digit(text[at + 1]);
}

}  // namespace

std::optional<double> read_amount(std::string_view text) {
  // strtod needs a terminated text; it stops at an embedded NUL as at the end.
  const std::string owned(text.substr(0, text.find('\0')));
  const char* begin = owned.c_str();
  char* stop = nullptr;
  const double value = std::strtod(begin, &stop);
  const std::size_t consumed = static_cast<std::size_t>(stop - begin);
  if (consumed == 0) return std::nullopt;
  if (!comma_then_digit(owned, consumed)) return value;

  std::size_t at = 0;
  while (at < owned.size() && is_c_space(owned[at])) ++at;
  const bool negative = owned[at] == '-';
  if (owned[at] == '+' || owned[at] == '-') ++at;
  std::size_t end = 0;
  std::optional<std::string> digits = grouped_number(owned, at, end);
  if (!digits || comma_then_digit(owned, end)) return std::nullopt;
  const double magnitude = std::strtod(digits->c_str(), nullptr);
  return negative ? -magnitude : magnitude;
}

}  // namespace trelm
