/*
 * Table tests for two helpers: json_nesting_depth counts the deepest bracket nesting outside
 * quoted strings, and parse_json_within_depth gives a discarded value unless the text is one JSON
 * value no deeper than kJsonDepthLimit.
 */
#include "common/json_depth.hpp"

#include <gtest/gtest.h>

#include <string>

namespace trelm {
namespace {

TEST(JsonNestingDepth, CountsArraysAndObjectsOutsideTexts) {
  struct Case {
    std::string text;
    std::size_t depth;
  };
  // For the fourth case, the object opens at 1, [1, ...] at 2, {"b": ...} at 3 and [] at 4, giving
  // 4; in the escape case \" keeps the first string open, so only the outer array and [2] count.
  const Case cases[] = {
      {"", 0},
      {"42", 0},
      {"[]", 1},
      {R"({"a": [1, {"b": []}], "c": {}})", 4},
      {R"(["[[[", "{{"])", 1},
      {R"(["\"[[", "\\", [2]])", 2},
      {std::string(200'000, '[') + std::string(200'000, ']'), 200'000},
      // Unbalanced text counts as it stands; the parser refuses it.
      {"[[[", 3},
      {"]]][", 1},
      {R"(["open)", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(json_nesting_depth(c.text), c.depth) << c.text.substr(0, 40);
}

TEST(ParseJsonWithinDepth, GivesADiscardedValueForWhatIsNotOneShallowValue) {
  struct Case {
    std::string text;
    bool discarded;
  };
  const Case cases[] = {
      {R"({"a": [1, 2]})", false},
      {" 42 ", false},
      {std::string(kJsonDepthLimit, '[') + std::string(kJsonDepthLimit, ']'), false},
      {std::string(kJsonDepthLimit + 1, '[') + std::string(kJsonDepthLimit + 1, ']'), true},
      {"", true},
      {"[1", true},
      {"1 2", true},
      {"/* note */ 1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_json_within_depth(c.text).is_discarded(), c.discarded) << c.text.substr(0, 40);
  }
}

}  // namespace
}  // namespace trelm
