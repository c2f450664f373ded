/*
 * Checks that parse_json_body yields a discarded value for an empty body, a cut-off body, or one
 * nested deeper than kBodyDepthLimit. A server check follows: /api/decide answers a deeply nested
 * body with the same 400 it gives any body that is not JSON.
 */
#include "app/request_body.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/app/app_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;

// Nested empty arrays of the given depth; depth 2 gives [[]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJsonBody, ReadsWhatTheParserReadsUpToTheDepthLimit) {
  struct Case {
    std::string body;
    bool discarded;
  };
  // Brackets inside strings do not count toward depth, but an escaped quote must not end a string
  // early. In the last case that would hide one of the kBodyDepthLimit + 1 levels.
  const Case cases[] = {
      {R"({"vendor": "Slack", "decision": "include"})", false},
      {"", true},
      {"{\"vendor\": ", true},
      {nested(kBodyDepthLimit), false},
      {nested(kBodyDepthLimit + 1), true},
      {std::string(32 << 20, '['), true},
      // Brackets inside strings, escaped quotes among them, are text.
      {R"({"name": ")" + std::string(1000, '[') + R"(\"[[[\\"})", false},
      {R"(["\"", )" + nested(kBodyDepthLimit) + "]", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_json_body(c.body).is_discarded(), c.discarded) << c.body.substr(0, 80);
  }
}

TEST(ParseJsonBody, ADeeplyNestedBodyIsRefusedLikeAnyBodyThatIsNotJson) {
  testing::TempDir dir;
  testing::RunningApp running(testing::options_in(dir.path() / "data"));
  // Within the 64 KiB that a JSON body may take.
  httplib::Result reply = running.post("/api/decide", std::string(60000, '['));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);
  EXPECT_EQ(json::parse(reply->body), json({{"error", "a tool and include, exclude or personal"}}));
  // The server still answers after the refusal.
  EXPECT_EQ(running.get("/api/state")->status, 200);
}

}  // namespace
}  // namespace trelm
