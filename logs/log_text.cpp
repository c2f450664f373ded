#include "logs/log_text.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "common/civil_days.hpp"
#include "common/fixed_digits.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Milliseconds as a 64-bit count; values beyond its range (a duration of
// 1e400 reads as infinity) saturate instead of overflowing.
std::int64_t round_millis(double seconds) {
  double ms = seconds * 1000.0;
  if (std::isnan(ms)) return 0;
  if (ms >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
  if (ms < -0x1p63) return std::numeric_limits<std::int64_t>::min();
  return std::llround(ms);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }
bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "YYYY-MM-DDTHH:MM:SS", alone or followed by "Z": how the scan writes every
// time, read as the conversions of parse_time read it, without them.
bool plain_time(std::string_view text, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  if (text.size() != 19 && (text.size() != 20 || text[19] != 'Z')) return false;
  if (!digits_at(text, 0, 4) || text[4] != '-' || !digits_at(text, 5, 2) || text[7] != '-' || !digits_at(text, 8, 2) ||
      text[10] != 'T' || !digits_at(text, 11, 2) || text[13] != ':' || !digits_at(text, 14, 2) || text[16] != ':' ||
      !digits_at(text, 17, 2)) {
    return false;
  }
  year = number_at(text, 0, 4);
  month = number_at(text, 5, 2);
  day = number_at(text, 8, 2);
  hour = number_at(text, 11, 2);
  minute = number_at(text, 14, 2);
  second = number_at(text, 17, 2);
  return true;
}

void put_digits(char*& out, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out += width;
}

}  // namespace

double parse_time(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, whole_second = 0;
  if (plain_time(text, year, month, day, hour, minute, whole_second)) {
    const double time_of_day =
        static_cast<double>(hour) * 3600 + static_cast<double>(minute) * 60 + static_cast<double>(whole_second);
    return static_cast<double>(days_from_civil(year, month, day)) * 86400 + time_of_day;
  }
  // sscanf needs a terminated string; an inner NUL simply ends the text.
  const std::string terminated(text);
  double second = 0;
  int read = std::sscanf(terminated.c_str(), "%d-%d-%dT%d:%d:%lf", &year, &month, &day, &hour, &minute, &second);
  if (read < 3) return -1;
  double time_of_day = read == 6 ? static_cast<double>(hour) * 3600 + static_cast<double>(minute) * 60 + second : 0.0;
  double result = static_cast<double>(days_from_civil(year, month, day)) * 86400 + time_of_day;
  // "nan" and "inf" scan as seconds; such a time would poison every sort
  // and format downstream, so it counts as unreadable.
  return std::isfinite(result) ? result : -1;
}

std::string format_time(double seconds) {
  constexpr std::int64_t ms_per_day = 86400000;
  std::int64_t ms = round_millis(seconds);
  std::int64_t day = floor_div(ms, ms_per_day);
  std::int64_t in_day = ms % ms_per_day;
  if (in_day < 0) in_day += ms_per_day;
  CivilDate date = civil_from_days(day);
  if (date.year >= 0 && date.year <= 9999) {
    // Written by hand: the activity log writes two times for each of its rows.
    char text[24];
    char* out = text;
    put_digits(out, date.year, 4);
    *out++ = '-';
    put_digits(out, date.month, 2);
    *out++ = '-';
    put_digits(out, date.day, 2);
    *out++ = 'T';
    put_digits(out, in_day / 3600000, 2);
    *out++ = ':';
    put_digits(out, in_day / 60000 % 60, 2);
    *out++ = ':';
    put_digits(out, in_day / 1000 % 60, 2);
    *out++ = '.';
    put_digits(out, in_day % 1000, 3);
    *out++ = 'Z';
    return std::string(text, out);
  }
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<long long>(date.year), static_cast<long long>(date.month), static_cast<long long>(date.day),
                static_cast<long long>(in_day / 3600000), static_cast<long long>(in_day / 60000 % 60),
                static_cast<long long>(in_day / 1000 % 60), static_cast<long long>(in_day % 1000));
  return text;
}

std::string format_number(double value) {
  // A whole number (a duration between two whole-second times) prints as
  // its digits alone, as "%.3f" with its zeros taken off would print it.
  if (value == std::floor(value) && std::fabs(value) < 0x1p53 && !(value == 0 && std::signbit(value))) {
    return std::to_string(static_cast<long long>(value));
  }
  char printed[400];  // the longest double, 309 digits, with its sign and ".000"
  const int size = std::snprintf(printed, sizeof printed, "%.3f", value);
  std::string text(printed, static_cast<std::size_t>(size));
  std::size_t last = text.find_last_not_of('0');
  text.erase(last == std::string::npos ? 0 : last + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string program_file_name(std::string_view path) {
  if (!is_utf8(path)) {
    throw std::filesystem::filesystem_error("Cannot convert character sequence",
                                            std::make_error_code(std::errc::illegal_byte_sequence));
  }
  std::string_view rest = path;
  const bool drive = rest.size() >= 2 && is_drive_letter(rest[0]) && rest[1] == ':';
  if (drive) rest.remove_prefix(2);
  std::size_t last = rest.find_last_of("/\\");
  if (last == std::string_view::npos) return std::string(rest);
  // \\server alone names a server, not a file.
  if (!drive && last == 1 && is_separator(rest[0]) && rest.size() > 2) return "";
  return std::string(rest.substr(last + 1));
}

}  // namespace trelm
