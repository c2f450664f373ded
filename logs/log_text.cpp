#include "logs/log_text.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/civil_days.hpp"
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

}  // namespace

double parse_time(std::string_view text) {
  // sscanf needs a terminated string; an inner NUL simply ends the text.
  const std::string terminated(text);
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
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
  char text[96];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                static_cast<long long>(date.year), static_cast<long long>(date.month), static_cast<long long>(date.day),
                static_cast<long long>(in_day / 3600000), static_cast<long long>(in_day / 60000 % 60),
                static_cast<long long>(in_day / 1000 % 60), static_cast<long long>(in_day % 1000));
  return text;
}

std::string format_number(double value) {
  int size = std::snprintf(nullptr, 0, "%.3f", value);
  std::string text(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.3f", value);
  text.resize(static_cast<std::size_t>(size));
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
