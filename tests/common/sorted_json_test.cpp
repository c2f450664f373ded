// name_ordered gives what writing the document out and reading it back
// gives, value and kind, and fails where that fails, with the same error.
#include "common/sorted_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/json_error.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::json_error_of;

// The kind of every value, in the order of the text, so that 5 as an
// unsigned and 5 as a signed number (which compare equal) are told apart.
std::string kinds(const json& value) {
  // type_name says "number" for every number, so the suffix tells unsigned integers from signed
  // ones; floats get no suffix. Objects list only their values' kinds, and key order is checked by
  // the dumps.
  std::string out = value.type_name();
  if (value.is_number_unsigned()) out += "(unsigned)";
  if (value.is_number_integer() && !value.is_number_unsigned()) out += "(signed)";
  if (value.is_object() || value.is_array()) {
    out += "[";
    for (const json& item : value) out += kinds(item) + ",";
    out += "]";
  }
  return out;
}

// ordered_json keeps insertion order, so these keys arrive unsorted. They carry Alpha and alpha,
// the extreme integers, negative zero, NaN and infinity, NUL and control bytes, a non-ASCII key
// and nested empties.
ordered_json documents_object() {
  ordered_json object;
  object["zeta"] = 1;
  object["Alpha"] = -2;
  object["alpha"] = std::numeric_limits<std::int64_t>::min();
  object["big"] = std::numeric_limits<std::uint64_t>::max();
  object["fractions"] = {2.0, -0.0, 0.1, 1e300, -2.5e-300};
  // The library writes NaN and infinity as null, so they read back as null.
  object["odd numbers"] = {std::nan(""), std::numeric_limits<double>::infinity()};
  object["texts"] = {"",
                     "plain",
                     "quote \" backslash \\ tab \t",
                     std::string("nul \0 byte", 10),
                     "\x01\x1f\x7f",
                     "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"};
  object["\xc3\xa9t\xc3\xa9"] = true;
  object["nested"] = {{{"b", nullptr}, {"a", {{"d", {}}, {"c", ordered_json::object()}}}}};
  object["empty"] = ordered_json::array();
  return object;
}

TEST(NameOrdered, GivesWhatTheTextReadBackGives) {
  const ordered_json cases[] = {documents_object(),
                                ordered_json::array({3, "x", false}),
                                ordered_json(7),
                                ordered_json(-7),
                                ordered_json("text"),
                                ordered_json(),
                                ordered_json::object(),
                                ordered_json(1.5),
                                ordered_json::binary({1, 2, 3}),
                                ordered_json{{"bytes", ordered_json::binary({255}, 4)}}};
  for (const ordered_json& document : cases) {
    // The expected value is the document dumped and parsed again, which sorts the keys and picks
    // each number's kind.
    const json expected = json::parse(document.dump());
    const json got = name_ordered(document);
    EXPECT_EQ(got.dump(1), expected.dump(1)) << document.dump();
    EXPECT_EQ(kinds(got), kinds(expected)) << document.dump();
  }
}

// Keys sort by bytes, so B (0x42) precedes a (0x61). 1 reads back unsigned, -2 signed, 0.5 as a
// float and NaN as null.
TEST(NameOrdered, SortsKeysByteWiseAndReadsNumbersAsATextReaderDoes) {
  ordered_json document;
  document["b"] = 1;
  document["a"] = -2;
  document["B"] = 0.5;
  document["c"] = std::nan("");
  const json got = name_ordered(document);
  EXPECT_EQ(got.dump(), "{\"B\":0.5,\"a\":-2,\"b\":1,\"c\":null}");
  EXPECT_TRUE(got.at("b").is_number_unsigned());
  EXPECT_FALSE(got.at("a").is_number_unsigned());
  EXPECT_TRUE(got.at("a").is_number_integer());
  EXPECT_TRUE(got.at("B").is_number_float());
  EXPECT_TRUE(got.at("c").is_null());
}

// Each bad text is tried as a value and as a key. The index in the message counts bytes within
// that text, as 5 does in "Zoom \xff".
TEST(NameOrdered, RefusesTextsThatAreNotUtf8WithTheLibrarysError) {
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {"Zoom \xff", "[json.exception.type_error.316] invalid UTF-8 byte at index 5: 0xFF"},
      {"\xed\xa0\x80", "[json.exception.type_error.316] invalid UTF-8 byte at index 1: 0xA0"},      // a surrogate
      {"\xc0\xaf", "[json.exception.type_error.316] invalid UTF-8 byte at index 0: 0xC0"},          // overlong
      {"\xf4\x90\x80\x80", "[json.exception.type_error.316] invalid UTF-8 byte at index 1: 0x90"},  // above U+10FFFF
      {"cut \xe6\x97", "[json.exception.type_error.316] incomplete UTF-8 string; last byte: 0x97"},
  };
  for (const Case& c : cases) {
    for (bool as_key : {false, true}) {
      ordered_json document;
      document["sources"] = {{{"kind", "installed apps"}}};
      if (as_key) {
        document["detected"][c.text] = 1;
      } else {
        document["detected"] = {{{"installed", {c.text}}}};
      }
      EXPECT_EQ(json_error_of([&] { (void)name_ordered(document); }), c.expected) << c.text << " as key " << as_key;
      // Dumping the document raises the same error, so name_ordered fails exactly where the text
      // round trip would.
      EXPECT_EQ(json_error_of([&] { (void)json::parse(document.dump()).size(); }), c.expected) << c.text;
    }
  }
}

}  // namespace
}  // namespace trelm
