#include "discover/days.hpp"

#include <cstdio>
#include <optional>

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

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return (a >= 0 ? a : a - (b - 1)) / b; }

std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = floor_div(year, 400);
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::int32_t parse_day(std::string_view text) {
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
  const std::int64_t z = static_cast<std::int64_t>(day) + 719468;
  const std::int64_t era = floor_div(z, 146097);
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const std::int64_t day_of_month = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[48];
  std::snprintf(text, sizeof text, "%04ld-%02ld-%02ld", static_cast<long>(year), static_cast<long>(month),
                static_cast<long>(day_of_month));
  return text;
}

}  // namespace trelm
