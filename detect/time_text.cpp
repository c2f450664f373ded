#include <cmath>
#include <cstdio>
#include <string>

#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"

namespace trelm {
namespace {

struct CivilTime {
  long long year, month, day, hour, minute, second;
};

long long floor_div(long long a, long long b) {
  long long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Far beyond any real visit, but keeps the conversion to an integer defined.
constexpr double time_limit = 4e18;

long long whole_seconds(double t) {
  double whole = std::floor(t);
  if (!(whole > -time_limit)) whole = -time_limit;
  if (whole > time_limit) whole = time_limit;
  return static_cast<long long>(whole);
}

CivilTime civil_time(double t) {
  long long seconds = whole_seconds(t);
  long long days = floor_div(seconds, 86400);
  long long of_day = seconds - days * 86400;

  long long z = days + 719468;
  long long era = floor_div(z, 146097);
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long day = doy - (153 * mp + 2) / 5 + 1;
  long long month = mp < 10 ? mp + 3 : mp - 9;
  long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day, of_day / 3600, of_day / 60 % 60, of_day % 60};
}

}  // namespace

long long utc_day(double t) { return floor_div(whole_seconds(t), 86400); }

long long day_number(long long year, long long month, long long day) {
  if (month <= 2) year -= 1;
  long long era = floor_div(year, 400);
  long long yoe = year - era * 400;
  long long doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

double as_of_time(const std::string& as_of, double clock_seconds) {
  int year = 0, month = 0, day = 0;
  if (as_of.empty() || std::sscanf(as_of.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return clock_seconds;
  return static_cast<double>((day_number(year, month, day) + 1) * 86400 - 1);
}

namespace {

// Zero-padded to `width` digits; a negative year keeps its sign in front, as
// printf's "%04lld" writes it.
void append_number(std::string& out, long long value, int width) {
  char digits[24];
  int count = 0;
  bool negative = value < 0;
  unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : value;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  if (negative) {
    out += '-';
    --width;
  }
  for (int pad = count; pad < width; ++pad) out += '0';
  while (count > 0) out += digits[--count];
}

// Written by hand rather than with snprintf: a scan formats a date or time
// for every session, and there can be a hundred thousand of them.
std::string date_text(const CivilTime& c) {
  std::string out;
  out.reserve(24);
  append_number(out, c.year, 4);
  out += '-';
  append_number(out, c.month, 2);
  out += '-';
  append_number(out, c.day, 2);
  return out;
}

}  // namespace

std::string iso_date(double t) { return date_text(civil_time(t)); }

std::string iso_time(double t) {
  CivilTime c = civil_time(t);
  std::string out = date_text(c);
  out += 'T';
  append_number(out, c.hour, 2);
  out += ':';
  append_number(out, c.minute, 2);
  out += ':';
  append_number(out, c.second, 2);
  out += 'Z';
  return out;
}

}  // namespace trelm
