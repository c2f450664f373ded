// dump_text writes the library's dump() byte for byte, in every indent, and
// fails where it fails, with the same error.
#include "common/dump_text.hpp"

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

template <class Json>
Json mixed_document() {
  Json document;
  document["zeta"] = {{"b", 1}, {"a", -2}};
  document["numbers"] = {0,
                         std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::uint64_t>::max(),
                         2.0,
                         -0.0,
                         0.1,
                         1e300,
                         std::nan(""),
                         std::numeric_limits<double>::infinity()};
  document["texts"] = {"",
                       "plain",
                       "quote \" backslash \\ slash /",
                       "\b\f\n\r\t",
                       std::string("nul \0", 5),
                       "\x01\x1f\x7f",
                       "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80"};
  document["\"key\"\n"] = true;
  document["empty"] = {{"list", Json::array()}, {"object", Json::object()}, {"null", nullptr}};
  document["deep"] = {{{{{"x", {{{"y", false}}}}}}}};
  document["discarded"] = Json(Json::value_t::discarded);
  return document;
}

// Indent -1 is compact, 0 breaks lines without indenting, and larger values indent by that many
// spaces. Each form must match dump exactly.
TEST(DumpText, WritesWhatTheLibraryWritesInEveryIndent) {
  const json sorted = mixed_document<json>();
  const ordered_json ordered = mixed_document<ordered_json>();
  const json scalars[] = {json(5), json(-5), json("x"), json(), json(true), json(0.25), json::array(), json::object()};
  for (int indent : {-1, 0, 1, 2, 4}) {
    EXPECT_EQ(dump_text(sorted, indent), sorted.dump(indent)) << indent;
    EXPECT_EQ(dump_text(ordered, indent), ordered.dump(indent)) << indent;
    for (const json& scalar : scalars) EXPECT_EQ(dump_text(scalar, indent), scalar.dump(indent)) << scalar;
  }
}

// Shows the key-sorted json writing a, b, c in order although they were inserted as b, a, c. The
// tab is escaped while the UTF-8 bytes pass through as they are, and no indent argument means
// compact output.
TEST(DumpText, WritesTheIndentedFormOfTheStoredFiles) {
  const json document = {{"b", {1, "x"}}, {"a", json::object()}, {"c", "caf\xc3\xa9\t"}};
  EXPECT_EQ(dump_text(document, 1), "{\n \"a\": {},\n \"b\": [\n  1,\n  \"x\"\n ],\n \"c\": \"caf\xc3\xa9\\t\"\n}");
  EXPECT_EQ(dump_text(document), "{\"a\":{},\"b\":[1,\"x\"],\"c\":\"caf\xc3\xa9\\t\"}");
}

TEST(DumpText, LeavesBinaryBytesToTheLibrary) {
  // Binary values, with a subtype and empty, are handed to the library's own writing.
  const json document = {{"a", 1}, {"bytes", json::binary({1, 2}, 7)}, {"list", {json::binary({})}}};
  for (int indent : {-1, 1}) EXPECT_EQ(dump_text(document, indent), document.dump(indent)) << indent;
}

// Invalid or cut-off UTF-8 must raise the same type_error 316 text from both dump_text and dump,
// in compact and indented form alike.
TEST(DumpText, RefusesTextsThatAreNotUtf8WithTheLibrarysError) {
  struct Case {
    json document;
    const char* expected;
  } cases[] = {
      {{{"installed", {"fine", "Zoom \xff"}}}, "[json.exception.type_error.316] invalid UTF-8 byte at index 5: 0xFF"},
      {{{"cut \xe6\x97", 1}}, "[json.exception.type_error.316] incomplete UTF-8 string; last byte: 0x97"},
  };
  for (const Case& c : cases) {
    for (int indent : {-1, 1}) {
      EXPECT_EQ(json_error_of([&] { (void)dump_text(c.document, indent); }), c.expected) << indent;
      EXPECT_EQ(json_error_of([&] { (void)c.document.dump(indent); }), c.expected) << indent;
    }
  }
}

}  // namespace
}  // namespace trelm
