#include "common/civil_days.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace trelm {
namespace {

TEST(CivilDays, CountsProlepticGregorianDaysBothWays) {
  struct Case {
    std::int64_t year, month, day, number;
    bool normal;  // a real date, so the day number reads back as it
  };
  const Case cases[] = {
      {1970, 1, 1, 0, true},
      {1969, 12, 31, -1, true},
      {2000, 2, 29, 11016, true},  // a century leap day: 2000 divides by 400
      {2000, 3, 1, 11017, true},
      {2024, 2, 29, 19782, true},
      {1900, 2, 28, -25509, true},
      {1900, 3, 1, -25508, true},
      {1900, 2, 29, -25508, false},  // 1900 has no leap day: it runs on into March
      {2024, 13, 1, 20089, false},   // month 13 is January of the next year
      {2024, 3, 0, 19782, false},    // day 0 is the last day of the month before
      {9999, 12, 31, 2932896, true},
      {1, 1, 1, -719162, true},
      {0, 2, 29, -719469, true},  // year 0 is a leap year
      {0, 3, 1, -719468, true},
      {-1, 12, 31, -719529, true},
      {-400, 3, 1, -719468 - 146097, true},  // one whole 400-year cycle before
  };
  for (const Case& c : cases) {
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
    if (!c.normal) continue;
    const CivilDate date = civil_from_days(c.number);
    EXPECT_EQ(date.year, c.year) << c.number;
    EXPECT_EQ(date.month, c.month) << c.number;
    EXPECT_EQ(date.day, c.day) << c.number;
  }
}

}  // namespace
}  // namespace trelm
