// What read_statement gives besides the charges: the currencies its charges
// name, and the reading of a file the row reader refuses.
#include <gtest/gtest.h>

#include "common/rows.hpp"
#include "discover/statement_charges.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(StatementReading, ListsTheCurrenciesOfItsChargesInByteOrder) {
  struct Case {
    std::string content;
    std::vector<std::string> currencies;
  };
  std::string twelve = "date,merchant,amount,currency\n";
  for (char c = 'L'; c >= 'A'; --c) twelve += "2024-01-01,Slack,5," + std::string(1, c) + "\n";
  const Case cases[] = {
      {"date,merchant,amount,currency\n2024-01-01,Slack,5,USD\n2024-01-02,Zoom,5,USD\n", {"USD"}},
      // only charges count: a row without a date names no currency
      {"date,merchant,amount,currency\n2024-01-01,Slack,5,USD\nbad,Zoom,5,EUR\n2024-01-03,Zoom,5,\n"
       "2024-01-04,Zoom,5,usd\n2024-01-05,Zoom,5,EUR\n",
       {"EUR", "USD", "usd"}},
      {"date,merchant,amount\n2024-01-01,Slack,5\n", {}},
      // past ten, the first ten in byte order
      {twelve, {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_file(dir / "s.csv", c.content);
    EXPECT_EQ(read_statement(dir / "s.csv").currencies, c.currencies) << c.content;
  }
}

// A first line of more columns than the row reader takes gives no rows, and
// the reader's reason; one of as many as it takes is read.
TEST(StatementReading, AHeaderPastTheColumnBoundGivesNoRowsAndTheReason) {
  TempDir dir;
  std::string widest = "Date,Description,Amount";
  for (std::size_t k = 3; k < kCsvColumnLimit; ++k) widest += ",";
  write_file(dir / "widest.csv", widest + "\n2024-05-01,Slack,8\n");
  const StatementReading read = read_statement(dir / "widest.csv");
  EXPECT_EQ(read.rows, 1u);
  EXPECT_EQ(read.charges, 1u);

  write_file(dir / "wide.csv", widest + ",Extra\n2024-05-01,Slack,8\n");
  const StatementReading refused = read_statement(dir / "wide.csv");
  EXPECT_EQ(refused.rows, 0u);
  EXPECT_EQ(refused.charges, 0u);
  EXPECT_EQ(refused.why, TooManyColumns::reason());
}

}  // namespace
}  // namespace trelm
