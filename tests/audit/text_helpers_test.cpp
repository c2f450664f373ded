/*
 * Pins the text helpers the report uses. They format money with grouping and currency placement,
 * give a dash for values that are not numbers, write readable dates, join names in English, join
 * JSON values, and print numbers as their JSON text.
 */
#include "audit/text_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace trelm {
namespace {

// format_money rounds to two places, then groups thousands, so 999.999 becomes 1,000.00. A
// currency with a symbol puts it after any minus sign. Any other code, even lowercase, follows the
// amount after a space, and an empty currency gives the bare number. -0.001 keeps its minus after
// rounding to 0.00, but -0.0 does not, which fits the sign being taken from amount < 0.
TEST(FormatMoney, GroupsRoundsAndPlacesTheSymbol) {
  struct Case {
    double amount;
    const char* currency;
    const char* money;
  };
  const Case cases[] = {
      {0, "GBP",
       "\xC2\xA3"
       "0.00"},
      {1234567.891, "GBP",
       "\xC2\xA3"
       "1,234,567.89"},
      {999.999, "USD", "$1,000.00"},
      {999, "USD", "$999.00"},
      {100000, "USD", "$100,000.00"},
      {-5, "EUR",
       "-\xE2\x82\xAC"
       "5.00"},
      {12, "CHF", "12.00 CHF"},
      {1234.5, "CHF", "1,234.50 CHF"},
      {-12, "CHF", "-12.00 CHF"},
      {12, "", "12.00"},
      {12, "gbp", "12.00 gbp"},
      {-0.001, "GBP",
       "-\xC2\xA3"
       "0.00"},
      {-0.0, "GBP",
       "\xC2\xA3"
       "0.00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_money(c.amount, c.currency), c.money) << c.amount << " " << c.currency;
  }
}

// Infinity and NaN have no decimal digits to round, and format_money throws std::out_of_range for
// both.
TEST(FormatMoney, AnAmountWithoutADecimalPointIsOutOfRange) {
  EXPECT_THROW(format_money(std::numeric_limits<double>::infinity(), "GBP"), std::out_of_range);
  EXPECT_THROW(format_money(std::nan(""), "GBP"), std::out_of_range);
}

// Only JSON numbers, whether signed, unsigned or floating, are formatted as money. Strings (even
// numeric ones), booleans, arrays, objects and null all give the dash.
TEST(MoneyOrDash, OnlyNumbersAreMoney) {
  struct Case {
    AuditJson value;
    const char* money;
  };
  const Case cases[] = {
      {nullptr, "\xE2\x80\x93"},
      {"12", "\xE2\x80\x93"},
      {true, "\xE2\x80\x93"},
      {AuditJson::array({1}), "\xE2\x80\x93"},
      {AuditJson::object(), "\xE2\x80\x93"},
      {7,
       "\xC2\xA3"
       "7.00"},
      {7u,
       "\xC2\xA3"
       "7.00"},
      {-2.5,
       "-\xC2\xA3"
       "2.50"},
  };
  for (const Case& c : cases) EXPECT_EQ(money_or_dash(c.value, "GBP"), c.money) << c.value.dump();
}

// readable_date writes a leading year-month-day as day, short month and year, with no leading zero
// on the day. The day is not range-checked (31 Feb passes), but a month outside 1 to 12 returns
// the text unchanged, unlike date_to_day, which carries it over. A value that is not a string
// gives "the next renewal".
TEST(ReadableDate, DayMonthAndYearOrTheTextOrTheNextRenewal) {
  struct Case {
    AuditJson value;
    const char* date;
  };
  const Case cases[] = {
      {"2025-03-07", "7 Mar 2025"},
      {"2025-12-31T10:00:00Z", "31 Dec 2025"},
      {"2025-01-01", "1 Jan 2025"},
      {"2025-02-31", "31 Feb 2025"},
      {" 2025-6-1", "1 Jun 2025"},
      {"-5-02-03", "3 Feb -5"},
      {"2025-13-01", "2025-13-01"},
      {"2025-00-10", "2025-00-10"},
      {"2025 -03-07", "2025 -03-07"},
      {"2025-03", "2025-03"},
      {"soon", "soon"},
      {"", ""},
      {nullptr, "the next renewal"},
      {5, "the next renewal"},
  };
  for (const Case& c : cases) EXPECT_EQ(readable_date(c.value), c.date) << c.value.dump();
}

TEST(JoinNames, CommasThenAndBeforeTheLast) {
  struct Case {
    std::vector<std::string> names;
    const char* phrase;
  };
  const Case cases[] = {
      {{}, ""},
      {{"a"}, "a"},
      {{"a", "b"}, "a and b"},
      {{"a", "b", "c"}, "a, b and c"},
      {{"a", "b", "c", "d"}, "a, b, c and d"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_names(c.names), c.phrase) << c.phrase;
}

// Strings are written unquoted. An object contributes its values. null, arrays and objects inside
// an array are written as compact JSON. The separator is written only before a piece once
// something is already written, so ["", "b"] gives "b" but ["a", "", "c"] keeps both separators.
TEST(JoinValues, MembersAsTextWithSeparatorsOnlyAfterSomethingWasWritten) {
  struct Case {
    AuditJson value;
    const char* separator;
    const char* joined;
  };
  const Case cases[] = {
      {nullptr, ", ", ""},
      {"x", ", ", "x"},
      {2.5, ", ", "2.5"},
      {AuditJson::array({1, "b", true}), ", ", "1, b, true"},
      {AuditJson::array({"open", "pay"}), " \xE2\x86\x92 ", "open \xE2\x86\x92 pay"},
      {AuditJson::parse(R"({"k": "v", "n": 2})"), ", ", "v, 2"},
      {AuditJson::array({"", "b"}), ", ", "b"},
      {AuditJson::array({"a", "", "c"}), ", ", "a, , c"},
      {AuditJson::array({nullptr, AuditJson::array({1, 2}), AuditJson::parse(R"({"a": 1})")}), "; ",
       "null; [1,2]; {\"a\":1}"},
      {AuditJson::array(), ", ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(join_values(c.value, c.separator), c.joined) << c.value.dump();
}

// A number is printed as its JSON dump, so 49.0 keeps ".0". Anything else, including the string
// "3", gives "unknown".
TEST(NumberOrUnknown, TheNumbersOwnJsonText) {
  struct Case {
    AuditJson value;
    const char* text;
  };
  const Case cases[] = {
      {nullptr, "unknown"}, {"3", "unknown"}, {false, "unknown"}, {3, "3"},
      {2.5, "2.5"},         {49.0, "49.0"},   {-1, "-1"},         {0.1, "0.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_or_unknown(c.value), c.text) << c.value.dump();
}

}  // namespace
}  // namespace trelm
