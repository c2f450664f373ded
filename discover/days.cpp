#include "discover/days.hpp"

#include <cstdio>
#include <optional>

#include "common/civil_days.hpp"
#include "common/fixed_digits.hpp"
#include "discover/c_space.hpp"

namespace trelm {
namespace {

// One "%<width>d" conversion: skips white space (not counted in the width),
// then a sign and digits within the width. Needs at least one digit.
std::optional<int> scan_int(std::string_view text, std::size_t& at, std::size_t width) {
  while (at < text.size() && is_c_space(text[at])) ++at;
  std::size_t end = at + width < text.size() ? at + width : text.size();
  std::size_t i = at;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::size_t digits_from = i;
  int value = 0;
  while (i < end && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits_from) return std::nullopt;
  at = i;
  return negative ? -value : value;
}

bool scan_dash(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '-') return false;
  ++at;
  return true;
}

}  // namespace

std::int32_t parse_day(std::string_view text) {
  // "YYYY-MM-DD" at the start, as nearly every date is written, reads the
  // same as through the conversions below, only sooner.
  if (text.size() >= 10 && digits_at(text, 0, 4) && text[4] == '-' && digits_at(text, 5, 2) && text[7] == '-' &&
      digits_at(text, 8, 2)) {
    const int month = number_at(text, 5, 2);
    const int day = number_at(text, 8, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31) return kNoDay;
    return static_cast<std::int32_t>(days_from_civil(number_at(text, 0, 4), month, day));
  }
  std::size_t at = 0;
  std::optional<int> year = scan_int(text, at, 4);
  if (!year || !scan_dash(text, at)) return kNoDay;
  std::optional<int> month = scan_int(text, at, 2);
  if (!month || !scan_dash(text, at)) return kNoDay;
  std::optional<int> day = scan_int(text, at, 2);
  if (!day) return kNoDay;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return kNoDay;
  return static_cast<std::int32_t>(days_from_civil(*year, *month, *day));
}

std::string format_day(std::int32_t day) {
  const CivilDate date = civil_from_days(day);
  char text[48];
  std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", static_cast<long>(date.year), static_cast<long>(date.month),
                static_cast<long>(date.day));
  return text;
}

}  // namespace trelm
