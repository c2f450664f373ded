#include "discover/amount.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace trelm {
namespace {

TEST(ReadAmount, ReadsTheLeadingNumberAndThousandsSeparators) {
  struct Case {
    std::string text;
    std::optional<double> amount;
  };
  const Case cases[] = {
      {"12.50", 12.5},
      {"12.50 USD", 12.5},
      {"  -20.00", -20.0},
      {"+7", 7.0},
      {"1e2", 100.0},
      {"12,", 12.0},  // a comma not followed by a digit ends the number as before
      {"12, 50", 12.0},
      {"$12.50", std::nullopt},
      {"(12.50)", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"USD 12.50", std::nullopt},
      // thousands separators: one to three digits, then groups of three
      {"1,234.56", 1234.56},
      {"-12,000", -12000.0},
      {"1,234,567.89", 1234567.89},
      {" 999,999", 999999.0},
      {"+1,000.5 EUR", 1000.5},
      {"1,234", 1234.0},
      {"1,234.", 1234.0},
      {"12,000,", 12000.0},
      // a comma and a digit in any other shape: no amount rather than a wrong one
      {"98,76", std::nullopt},
      {"1.234,56", std::nullopt},
      {"1234,567", std::nullopt},
      {"1,2345", std::nullopt},
      {"1,23", std::nullopt},
      {"1,234,56", std::nullopt},
      {"1,234.56,7", std::nullopt},
      {"12.5,000", std::nullopt},
      {"1e3,000", std::nullopt},
      {"-,123", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<double> read = read_amount(c.text);
    ASSERT_EQ(read.has_value(), c.amount.has_value()) << '"' << c.text << '"';
    if (read) {
      EXPECT_DOUBLE_EQ(*read, *c.amount) << '"' << c.text << '"';
    }
  }
}

TEST(ReadAmount, KeepsTheConversionsOtherForms) {
  EXPECT_TRUE(std::isinf(read_amount("inf").value()));
  EXPECT_EQ(read_amount("0x10").value(), 16.0);
  EXPECT_EQ(read_amount(std::string("5\0,123", 6)).value(), 5.0);  // the text ends at a NUL
}

}  // namespace
}  // namespace trelm
