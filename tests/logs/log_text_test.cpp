/*
 * Tests the text helpers that read and write log values: parse_time turns a UTC date-time into
 * seconds since 1970, format_time writes seconds back as an ISO text with milliseconds,
 * format_number trims decimals, csv_field quotes CSV cells, and program_file_name takes the last
 * part of a program path. Each test walks a table of input and expected output. Comments beside
 * the cases mark the less obvious readings.
 */
#include "logs/log_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace trelm {
namespace {

// Cases add the time of day as seconds on top of this, so 10:00:00 is 36000.
constexpr double kMarch1st2024 = 19783.0 * 86400;  // 2024-03-01T00:00:00Z

// The clock is read only when the text has all six fields and a "T". Text after the seconds, such
// as "Zulu", is ignored, and so is an offset like "+02:00". The seconds field is read as a number,
// so "05e1" counts as 50 and gives 36050.
TEST(ParseTime, ReadsDateAndTimeFieldsAsUtc) {
  struct Case {
    std::string text;
    double seconds;
  };
  // The last case is 20 bytes with a NUL at index 10, and only the date before that NUL is read.
  const Case cases[] = {
      {"2024-03-01T10:00:00Z", kMarch1st2024 + 36000},
      {"2024-03-01T10:00:05", kMarch1st2024 + 36005},
      {"2024-03-01T10:00:05Zulu", kMarch1st2024 + 36005},
      {"2024-03-01T10:00:05e1Z", kMarch1st2024 + 36050},
      {"2024-03-01T10:00:00+02:00", kMarch1st2024 + 36000},
      {"2024-03-01T10:00:00.250Z", kMarch1st2024 + 36000.25},
      {"2024-03-01 10:00:00", kMarch1st2024},  // no "T": the date alone
      {"2024-03-01T10:15", kMarch1st2024},     // five fields: the date alone
      {"2024-03-01T10", kMarch1st2024},
      {"2024-03-01", kMarch1st2024},
      {"  2024-3-1T 10: 0:0", kMarch1st2024 + 36000},
      {"2024-02-30", kMarch1st2024},    // no range check on the day
      {"2024-13-01", 20089.0 * 86400},  // month 13 is January 2025
      {"1970-01-01T00:00:00Z", 0},
      {"2000-02-29T23:59:59Z", 11016.0 * 86400 + 86399},
      {"1969-12-31T23:59:59Z", -1},
      {"yesterday", -1},
      {"", -1},
      {"2024-03", -1},
      {"2024/03/01", -1},
      {std::string("2024-03-01\0T10:00:00", 20), kMarch1st2024},
  };
  for (const Case& c : cases) {
    double got = parse_time(c.text);
    // A negative expectation only asks for a negative result. This covers both unreadable text and
    // instants before 1970, like the -1 of 1969-12-31T23:59:59.
    if (c.seconds < 0) {
      EXPECT_LT(got, 0) << c.text;
    } else {
      EXPECT_DOUBLE_EQ(got, c.seconds) << c.text;
    }
  }
}

// NaN or infinite seconds count as unreadable. Huge or negative integer fields must still give a
// finite number rather than crash or wrap into NaN.
TEST(ParseTime, NonFiniteSecondsAreUnreadableAndExtremesDoNotCrash) {
  for (const char* text :
       {"2024-03-01T10:00:nan", "2024-03-01T10:00:inf", "2024-03-01T10:00:-infinity", "2024-03-01T10:00:1e999"}) {
    EXPECT_EQ(parse_time(text), -1) << text;
  }
  for (const char* text : {"-2147483648-01-01T-2147483648:-2147483648:-1e308", "2147483647-2147483647-2147483647",
                           "99999999999999999999-1-1", "2147483647-12-31T2147483647:2147483647:1e300"}) {
    EXPECT_TRUE(std::isfinite(parse_time(text))) << text;
  }
  std::string every_byte;
  // The bytes 1 to 255 in order; byte 0 is left out.
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  EXPECT_EQ(parse_time(every_byte), -1);
}

// Halves round away from zero, so 0.0625 s gives 63 ms and -0.0625 s gives -63 ms, which is
// 23:59:59.937 of the day before. 86399.9996 s rounds up into the next day. NaN prints as the
// epoch, and years past 9999 are written in full.
TEST(FormatTime, RoundsToTheMillisecondHalvesAwayFromZero) {
  struct Case {
    double seconds;
    std::string text;
  };
  const Case cases[] = {
      {86399.9996, "1970-01-02T00:00:00.000Z"},
      {-0.0006, "1969-12-31T23:59:59.999Z"},
      {0.0625, "1970-01-01T00:00:00.063Z"},   // 62.5 ms exactly
      {-0.0625, "1969-12-31T23:59:59.937Z"},  // -62.5 ms exactly
      {0, "1970-01-01T00:00:00.000Z"},
      {kMarch1st2024 + 36000.25, "2024-03-01T10:00:00.250Z"},
      {11016.0 * 86400 + 86399, "2000-02-29T23:59:59.000Z"},
      {253402300799.999, "9999-12-31T23:59:59.999Z"},
      {253402300800.0, "10000-01-01T00:00:00.000Z"},
      {std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00.000Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_time(c.seconds), c.text) << c.seconds;
  // A parsed time written back keeps its instant and gains the ".000" milliseconds.
  EXPECT_EQ(format_time(parse_time("2024-03-01T10:00:00Z")), "2024-03-01T10:00:00.000Z");
  // Out of range values saturate at the 64-bit millisecond count rather than
  // overflow: 2^63 - 1 ms and -2^63 ms, as dates of the proleptic calendar.
  EXPECT_EQ(format_time(1e300), "292278994-08-17T07:12:55.807Z");
  EXPECT_EQ(format_time(std::numeric_limits<double>::infinity()), "292278994-08-17T07:12:55.807Z");
  EXPECT_EQ(format_time(-1e300), "-292275055-05-16T16:47:04.192Z");
  EXPECT_EQ(format_time(-std::numeric_limits<double>::infinity()), "-292275055-05-16T16:47:04.192Z");
}

// Values are rounded to three decimals and trailing zeros are dropped. -0 keeps its sign, infinity
// prints as "inf", and large values are written in full digits with no exponent.
TEST(FormatNumber, KeepsAtMostThreeDecimalsWithoutTrailingZeros) {
  struct Case {
    double value;
    std::string text;
  };
  const Case cases[] = {
      {1800, "1800"},
      {1.5, "1.5"},
      {12.3456, "12.346"},
      {2.0004, "2"},
      {0, "0"},
      {100, "100"},
      {10.1, "10.1"},
      {0.25, "0.25"},
      {-2.5, "-2.5"},
      {3000, "3000"},
      {1e21, "1000000000000000000000"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-0.0, "-0"},
      {-7, "-7"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_number(c.value), c.text) << c.value;
  // 1e308 is written as all of its 309 integer digits.
  EXPECT_EQ(format_number(1e308).size(), 309u);
}

// A cell is wrapped in quotes only when it holds a quote, comma, LF or CR, and inner quotes are
// doubled. Spaces, tabs, semicolons and multibyte UTF-8 pass through unchanged.
TEST(CsvField, QuotesOnlyWhenItMust) {
  struct Case {
    std::string text;
    std::string field;
  };
  const Case cases[] = {
      {"a\"b", "\"a\"\"b\""},
      {"", ""},
      {"Notes, Inc", "\"Notes, Inc\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"car\rriage", "\"car\rriage\""},
      {"\"", "\"\"\"\""},
      {" padded ; tab\t", " padded ; tab\t"},
      {"W\xC3\xBCrfel", "W\xC3\xBCrfel"},
  };
  for (const Case& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

// Both "/" and "\" act as separators, and a drive prefix like "D:" is dropped. A path ending in a
// separator gives an empty name, and so does "\\server" alone. "1:tool" is kept whole because a
// digit is not taken as a drive.
TEST(ProgramFileName, TakesTheLastPartOfAWindowsPath) {
  struct Case {
    std::string path;
    std::string name;
  };
  const Case cases[] = {
      {"D:\\Tools\\Tool\\tool.exe", "tool.exe"},
      {"/usr/bin/tool", "tool"},
      {"D:tool.exe", "tool.exe"},
      {"tool.exe", "tool.exe"},
      {"C:/Program Files/App/app.exe", "app.exe"},
      {"\\\\server\\share\\run.exe", "run.exe"},
      {"\\\\server\\share", "share"},
      {"\\\\server", ""},
      {"\\\\\\server", "server"},
      {"C:\\\\server", "server"},
      {"", ""},
      {"C:", ""},
      {"\\", ""},
      {"/", ""},
      {"C:\\Tools\\", ""},
      {"1:tool", "1:tool"},
      {"C:\\Programme\\W\xC3\xBCrfel.exe", "W\xC3\xBCrfel.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(program_file_name(c.path), c.name) << c.path;
}

// Each of these malformed UTF-8 sequences must raise std::filesystem::filesystem_error, with the
// converter's message in what(). A valid four-byte sequence passes.
TEST(ProgramFileName, RefusesTextThatIsNotUtf8) {
  for (const char* path : {"C:\\bin\\\xFFtool.exe", "\xC0\xAF", "\xED\xA0\x80", "a\xE2\x82", "\xF4\x90\x80\x80"}) {
    try {
      program_file_name(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const std::filesystem::filesystem_error& error) {
      EXPECT_NE(std::string(error.what()).find("Cannot convert character sequence"), std::string::npos) << path;
    }
  }
  EXPECT_EQ(program_file_name("\xF0\x9F\x98\x80.exe"), "\xF0\x9F\x98\x80.exe");
}

}  // namespace
}  // namespace trelm
