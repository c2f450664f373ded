/*
 * Checks the UTC text forms of Unix-second timestamps and how as_of_time picks the instant a
 * report is "as of". iso_date and iso_time round fractional seconds down, toward earlier times.
 * as_of_time reads a year-month-day date and returns the last second of that UTC day. If the text
 * does not parse, it returns the given clock value.
 */
#include <gtest/gtest.h>

#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"

namespace trelm {
namespace {

// -0.5 floors to -1, so it prints 1969-12-31T23:59:59Z rather than the epoch. Years past 9999
// print five digits, and year -1 prints as "-001".
TEST(TimeTexts, WriteUtcDatesAndTimesRoundedDown) {
  struct Case {
    double t;
    std::string date;
    std::string time;
  };
  const Case cases[] = {
      {0, "1970-01-01", "1970-01-01T00:00:00Z"},
      {86399.999, "1970-01-01", "1970-01-01T23:59:59Z"},
      {-1, "1969-12-31", "1969-12-31T23:59:59Z"},
      {-0.5, "1969-12-31", "1969-12-31T23:59:59Z"},
      {-86400, "1969-12-31", "1969-12-31T00:00:00Z"},
      {951782400, "2000-02-29", "2000-02-29T00:00:00Z"},
      {1717199999, "2024-05-31", "2024-05-31T23:59:59Z"},
      {1717200000.75, "2024-06-01", "2024-06-01T00:00:00Z"},
      {253402300799, "9999-12-31", "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01", "10000-01-01T00:00:00Z"},
      {-62167219200, "0000-01-01", "0000-01-01T00:00:00Z"},
      {-62167219201, "-001-12-31", "-001-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(iso_date(c.t), c.date) << c.t;
    EXPECT_EQ(iso_time(c.t), c.time) << c.t;
  }
}

// A month or day out of range rolls over: month 13 of 2024 becomes January 2025, and day 0 becomes
// the previous month's last day. Signs and spaces before a field, and text after the day, are
// accepted. Other layouts fall back to the clock, 1700000000, which is 2023-11-14T22:13:20Z.
TEST(AsOfTime, IsTheLastSecondOfTheDayNamedElseTheClock) {
  const double clock = 1700000000;
  struct Case {
    std::string as_of;
    std::string time;  // iso_time of the result
  };
  const Case cases[] = {
      {"2024-05-31", "2024-05-31T23:59:59Z"},    {"2024-13-01", "2025-01-01T23:59:59Z"},
      {"2024-02-30", "2024-03-01T23:59:59Z"},    {"2024-00-10", "2023-12-10T23:59:59Z"},
      {"2024-01-00", "2023-12-31T23:59:59Z"},    {" 2024-5-31", "2024-05-31T23:59:59Z"},
      {"+2024-+05- 31", "2024-05-31T23:59:59Z"}, {"2024-05-31T10:00:00Z", "2024-05-31T23:59:59Z"},
      {"1969-12-31", "1969-12-31T23:59:59Z"},    {"", "2023-11-14T22:13:20Z"},
      {"2024-05", "2023-11-14T22:13:20Z"},       {"2024/05/31", "2023-11-14T22:13:20Z"},
      {"2024 -05-31", "2023-11-14T22:13:20Z"},   {"May 31, 2024", "2023-11-14T22:13:20Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(iso_time(as_of_time(c.as_of, clock)), c.time) << c.as_of;
  // 2024-05-31 starts at 1717113600, and adding 86399 seconds gives 1717199999, the day's last
  // second.
  EXPECT_EQ(as_of_time("2024-05-31", clock), 1717199999.0);
}

}  // namespace
}  // namespace trelm
