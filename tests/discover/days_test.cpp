#include "discover/days.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace trelm {
namespace {

TEST(ParseDay, ReadsYearMonthDayLikeFormattedInput) {
  struct Case {
    std::string text;
    std::int32_t day;
  };
  const Case cases[] = {
      {"1970-01-01", 0},
      {"2024-03-01", 19783},
      {"2024-05-01T13:45:00Z", 19844},
      {"2024-05-01 13:45", 19844},
      {"2024-5-1", 19844},
      {" 2024-05-01", 19844},
      {"2024- 5- 1", 19844},
      {"2024-02-30", 19783},  // the day is not checked against the month
      {"2024-02-31", 19784},
      {"+2024-05-01", -1},  // the sign counts toward the width: "+202", then "4" is no "-"
      {"+24-05-01", parse_day("0024-05-01")},
      {"2024-13-01", -1},
      {"2024-00-10", -1},
      {"2024-01-00", -1},
      {"2024-01-32", -1},
      {"", -1},
      {"yesterday", -1},
      {"01/02/2024", -1},
      {"20240501", -1},
      {"2024-05", -1},
      {"2024 -05-01", -1},
      {"1969-12-30", -2},
      {"0000-03-01", -719468},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_day(c.text), c.day) << '"' << c.text << '"';
}

// What the reader takes from a text must be what the C library's scanner takes.
TEST(ParseDay, ScansLikeTheCLibrary) {
  const char* texts[] = {"2024-05-01",   " 2024-5-1x",  "-12-1-1",          "+1-+2-+3",   "12345-01-01",
                         "2024--1-01",   "2024-1-+",    "\t\n2024-\v1-\f9", "99-99-99",   "2024-05-1 ",
                         "- 2024-01-01", "2024-0x1-01", "2024-05-011",      "2024-+5-01", "2024-05"};
  for (const char* text : texts) {
    int year = 0, month = 0, day = 0;
    const bool read = std::sscanf(text, "%4d-%2d-%2d", &year, &month, &day) == 3;
    if (!read || month < 1 || month > 12 || day < 1 || day > 31) {
      EXPECT_EQ(parse_day(text), -1) << text;
      continue;
    }
    char canonical[32];
    std::snprintf(canonical, sizeof canonical, "%04d-%02d-%02d", year, month, day);
    EXPECT_EQ(parse_day(text), parse_day(canonical)) << text << " read as " << canonical;
    EXPECT_NE(parse_day(text), -1) << text;
  }
}

TEST(FormatDay, WritesBackWhatWasRead) {
  const char* texts[] = {"1970-01-01", "2024-03-01", "2024-12-31", "2024-02-29",
                         "2000-02-29", "2100-03-01", "0001-01-01", "9999-12-31"};
  for (const char* text : texts) {
    const std::int32_t day = parse_day(text);
    EXPECT_EQ(format_day(day), text) << text;
  }
  EXPECT_EQ(format_day(0), "1970-01-01");
  EXPECT_EQ(format_day(19783), "2024-03-01");
}

}  // namespace
}  // namespace trelm
