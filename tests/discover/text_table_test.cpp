#include "discover/text_table.hpp"

#include <gtest/gtest.h>

#include <map>

namespace trelm {
namespace {

// Texts that share their first bytes, long ones that spill past the part
// kept beside the value, the empty text, and enough texts to make the table
// grow several times: each keeps its own value, found again by its text alone.
TEST(TextTable, KeepsOneValueForEachDistinctText) {
  std::vector<std::string> texts = {"",
                                    "a",
                                    "SLACK",
                                    std::string(40, 'x'),
                                    std::string(41, 'x'),
                                    std::string(100, 'x') + "1",
                                    std::string(100, 'x') + "2",
                                    std::string("a\0b", 3)};
  for (int i = 0; i < 5000; ++i) texts.push_back("SHOP " + std::to_string(i) + " SPRINGFIELD AND A LONG TAIL");
  TextTable<int> table;
  int made = 0;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      int& value = table.find_or_add(texts[i], [&] { return ++made; });
      EXPECT_EQ(value, static_cast<int>(i) + 1) << texts[i];
    }
  }
  EXPECT_EQ(made, static_cast<int>(texts.size()));
  std::vector<std::string> listed;
  table.for_each([&](const std::string& text, int value) {
    EXPECT_EQ(value, static_cast<int>(listed.size()) + 1) << text;
    listed.push_back(text);
  });
  EXPECT_EQ(listed, texts);
}

}  // namespace
}  // namespace trelm
