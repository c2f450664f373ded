#include "discover/amount.hpp"

#include <cmath>
#include <cstdint>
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

// The amount of a text that is nothing but a plain decimal ("-12.50") of at
// most 15 digits, when it has that shape. Such a number and its power of ten
// are exact doubles, so their quotient is the correctly rounded value, which
// is what strtod gives; a statement's amounts nearly all have this shape.
std::optional<double> plain_decimal(std::string_view text) {
  constexpr std::size_t kExactDigits = 15;
  constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  std::uint64_t digits = 0;
  std::size_t count = 0;
  std::size_t whole = 0;
  for (; i < text.size() && is_digit(text[i]); ++i, ++count, ++whole) digits = digits * 10 + (text[i] - '0');
  std::size_t fraction = 0;
  if (whole > 0 && i + 1 < text.size() && text[i] == '.' && is_digit(text[i + 1])) {
    for (++i; i < text.size() && is_digit(text[i]); ++i, ++count, ++fraction) digits = digits * 10 + (text[i] - '0');
  }
  if (whole == 0 || i != text.size() || count > kExactDigits) return std::nullopt;
  const double magnitude = static_cast<double>(digits) / kPowers[fraction];
  return negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<double> read_amount(std::string_view text) {
  if (const std::optional<double> plain = plain_decimal(text)) return plain;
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

std::optional<double> read_charge_amount(std::string_view text) {
  constexpr double kAbsurdAmount = 1e15;
  const std::optional<double> amount = read_amount(text);
  if (!amount || !std::isfinite(*amount) || std::fabs(*amount) >= kAbsurdAmount) return std::nullopt;
  return amount;
}

}  // namespace trelm
