/*
 * Checks three name helpers: name_key lowercases the text and turns each byte that is not an ASCII
 * letter or digit into a space, keeping the length; ascii_lowered changes only A to Z;
 * monthly_cost reads cost.monthly only when it is a number and otherwise gives 0.
 */
#include "common/names.hpp"

#include <gtest/gtest.h>

namespace trelm {
namespace {

using nlohmann::json;

TEST(NameKey, KeepsLengthAndBlanksEverythingButAsciiLettersAndDigits) {
  struct Case {
    std::string text;
    std::string key;
  };
  // The two non-ASCII bytes at the end of the second case each become a blank, so five bytes give
  // five.
  const Case cases[] = {
      {"Zoom Video Communications, Inc.", "zoom video communications  inc "},
      {"Caf\xC3\xA9", "caf  "},
      {"GOOGLE*WORKSPACE", "google workspace"},
      {"Google  Workspace", "google  workspace"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(name_key(c.text), c.key) << c.text;
}

TEST(AsciiLowered, ChangesAsciiCapitalsOnly) {
  EXPECT_EQ(ascii_lowered("AbC-Z@[`\xC3\x84\xC3\xA4"), "abc-z@[`\xC3\x84\xC3\xA4");
}

TEST(MonthlyCost, ReadsOnlyANumericMonthlyCost) {
  struct Case {
    json tool;
    double cost;
  };
  const Case cases[] = {
      {{{"cost", {{"monthly", 12}}}}, 12.0},
      {{{"cost", {{"monthly", 9.5}}}}, 9.5},
      {{{"cost", {{"monthly", nullptr}}}}, 0.0},
      {{{"cost", {{"monthly", "12"}}}}, 0.0},
      {{{"cost", 5}}, 0.0},
      {{{"vendor", "Slack"}}, 0.0},
      {json::array(), 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(monthly_cost(c.tool), c.cost) << c.tool.dump();
}

}  // namespace
}  // namespace trelm
