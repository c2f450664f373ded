/*
 * Checks the UTF-8 helpers that paths and names pass through. is_utf8 accepts only well-formed
 * UTF-8. utf8_shown turns any bytes into valid UTF-8 by marking broken parts with U+FFFD.
 * found_name_utf8 converts a path found on disk to its name, or to none when it cannot be
 * converted.
 */
#include "common/utf8_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trelm {
namespace {

// Strict means no overlong forms, no surrogates, nothing above U+10FFFF and no lead byte above F4;
// an inner NUL is still valid.
TEST(IsUtf8, AcceptsOnlyStrictUtf8) {
  struct Case {
    const char* why;
    std::string text;
    bool utf8;
  };
  const Case cases[] = {
      {"empty", "", true},
      {"ASCII, with an inner NUL", std::string("a\0b", 3), true},
      {"two bytes, lowest and highest", "\xC2\x80\xDF\xBF", true},
      {"three bytes, lowest after the overlong range", "\xE0\xA0\x80", true},
      {"last before the surrogates", "\xED\x9F\xBF", true},
      {"four bytes, U+10000 and U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
      {"overlong two bytes", "\xC0\xAF", false},
      {"overlong C1 lead", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x9F\xBF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"lead byte beyond F4", "\xF5\x80\x80\x80", false},
      {"lone continuation byte", "a\x80", false},
      {"sequence cut short at the end", "a\xE2\x82", false},
      {"bad third byte", "\xE2\x82\x41", false},
      {"bad fourth byte", "\xF0\x9F\x98\xC0", false},
      {"0xFF", "\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_utf8(c.text), c.utf8) << c.why;
}

// A valid start cut short is one mark, as E2 82 before b is. A lead that is never valid, or a byte
// that breaks a valid start (A0 after ED), is marked alone, and each continuation after it gets
// its own mark, so ED A0 80 gives three.
TEST(Utf8Shown, ReplacesEachBrokenPartWithOneReplacementCharacter) {
  struct Case {
    const char* why;
    std::string text;
    std::string shown;
  };
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      {"UTF-8 unchanged", "/home/zo\xC3\xAB/Trelm Audit", "/home/zo\xC3\xAB/Trelm Audit"},
      {"a Latin-1 letter", "/tmp/caf\xE9/data", "/tmp/caf" + r + "/data"},
      {"two bad bytes, two marks", "\xFF\xFE", r + r},
      {"a letter cut short is one mark",
       "a\xE2\x82"
       "b",
       "a" + r + "b"},
      {"cut short at the end", "a\xF0\x9F\x98", "a" + r},
      {"an overlong slash: its lead, then its continuation", "\xC0\xAF", r + r},
      {"a surrogate: lead, then each continuation", "\xED\xA0\x80", r + r + r},
      {"lone continuation bytes", "\x80\x80", r + r},
      {"a good letter after a bad one", "\xE9\xC3\xA9", r + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_shown(c.text), c.shown) << c.why;
    EXPECT_TRUE(is_utf8(utf8_shown(c.text))) << c.why;
  }
}

// Names found on the disk may be anything: one the system cannot convert
// is no name the program reads, and never an exception.
TEST(FoundNameUtf8, GivesTheNameOrNoneAndNeverThrows) {
  // Outside Windows a name's bytes pass through even when they are not UTF-8. On Windows a lone
  // surrogate cannot be converted, so the result is nullopt.
  EXPECT_EQ(found_name_utf8(utf8_path("bank.csv")), "bank.csv");
  EXPECT_EQ(found_name_utf8(utf8_path("caf\xC3\xA9.csv")), "caf\xC3\xA9.csv");
#ifdef _WIN32
  EXPECT_EQ(found_name_utf8(std::filesystem::path(std::wstring(L"\xD800.csv"))), std::nullopt);
#else
  EXPECT_EQ(found_name_utf8(std::filesystem::path("caf\xE9.csv")), "caf\xE9.csv") << "a name's bytes as they are";
#endif
}

}  // namespace
}  // namespace trelm
