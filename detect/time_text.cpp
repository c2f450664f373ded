#include <cmath>
#include <cstdio>
#include <string>

#include "common/civil_days.hpp"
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

  const CivilDate date = civil_from_days(days);
  return {date.year, date.month, date.day, of_day / 3600, of_day / 60 % 60, of_day % 60};
}

}  // namespace

long long utc_day(double t) { return floor_div(whole_seconds(t), 86400); }

double as_of_time(const std::string& as_of, double clock_seconds) {
  int year = 0, month = 0, day = 0;
  if (as_of.empty() || std::sscanf(as_of.c_str(), "%d-%d-%d", &year, &month, &day) != 3) return clock_seconds;
  return static_cast<double>((days_from_civil(year, month, day) + 1) * 86400 - 1);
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

// Two digits of a value from 0 to 99.
void put_two(char* at, long long value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// "YYYY-MM-DD" into `at`, for the years that take four digits without a sign.
void put_date(char* at, const CivilTime& c) {
  put_two(at, c.year / 100);
  put_two(at + 2, c.year % 100);
  at[4] = '-';
  put_two(at + 5, c.month);
  at[7] = '-';
  put_two(at + 8, c.day);
}

bool four_digit_year(const CivilTime& c) { return c.year >= 0 && c.year <= 9999; }

}  // namespace

std::string iso_date(double t) {
  const CivilTime c = civil_time(t);
  if (!four_digit_year(c)) return date_text(c);
  char text[10];
  put_date(text, c);
  return std::string(text, sizeof text);
}

std::string iso_time(double t) {
  const CivilTime c = civil_time(t);
  if (four_digit_year(c)) {
    char text[20];  // YYYY-MM-DDTHH:MM:SSZ
    put_date(text, c);
    text[10] = 'T';
    put_two(text + 11, c.hour);
    text[13] = ':';
    put_two(text + 14, c.minute);
    text[16] = ':';
    put_two(text + 17, c.second);
    text[19] = 'Z';
    return std::string(text, sizeof text);
  }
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
