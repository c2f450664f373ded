// Statements in the shapes banks and card issuers export them, and what
// discovery makes of each.
#include <gtest/gtest.h>

#include "discover/discover.hpp"
#include "tests/discover/fixture.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;

struct Outcome {
  std::uint64_t rows_skipped = 0;
  std::string currency;
  std::vector<std::string> tools;  // "vendor monthly cadence", in the document's order
  std::vector<std::string> unknown;
  double monthly_spend = 0.0;
};

Outcome outcome_of(const ordered_json& document) {
  Outcome outcome;
  outcome.rows_skipped = document["summary"]["rows_skipped"];
  outcome.currency = document["currency"];
  for (const ordered_json& tool : document["tools"]) {
    outcome.tools.push_back(tool["vendor"].get<std::string>() + " " + tool["cost"]["monthly"].dump() + " " +
                            tool["cost"]["cadence"].get<std::string>());
  }
  for (const ordered_json& entry : document["unknown"]) outcome.unknown.push_back(entry["merchant"]);
  outcome.monthly_spend = document["summary"]["monthly_spend"];
  return outcome;
}

TEST(BankStatements, CountWhatTheirColumnsDatesAndAmountsAllow) {
  struct Case {
    std::string fixture;
    Outcome expected;
  };
  const Case cases[] = {
      // month/day/year dates are no dates: every row is skipped
      {"card_us_export.csv", {4, "", {}, {}, 0.0}},
      // day-month-year reads as a year below 100, before the first day: skipped
      {"bank_dmy_export.csv", {2, "", {}, {}, 0.0}},
      // the byte-order mark stays in front of "Date", so no row has a date
      {"bank_bom_date_first.csv", {2, "", {}, {}, 0.0}},
      // debits are negative, so a subscription costs a negative amount; a
      // refund after a charge becomes the monthly cost; "-4,5" is skipped
      {"bank_bom_id_first.csv",
       {1, "GBP", {"Notion 8.0 monthly", "Slack -50.0 monthly"}, {"ACME LTD SALARY", "CITY LETTINGS RENT"}, -42.0}},
      // thousands separators read in full; the decimal comma "98,76" is skipped
      {"card_business_export.csv",
       {1, "USD", {"Google Workspace 132.0 yearly", "Zoom -15.99 monthly"}, {"DELI 24"}, 116.01}},
  };
  for (const Case& c : cases) {
    DiscoverInputs inputs;
    inputs.catalog = testing::test_catalog();
    inputs.expenses = {testing::fixture_path(c.fixture)};
    inputs.as_of = "2024-06-30";
    const Outcome got = outcome_of(discover(inputs));
    EXPECT_EQ(got.rows_skipped, c.expected.rows_skipped) << c.fixture;
    EXPECT_EQ(got.currency, c.expected.currency) << c.fixture;
    EXPECT_EQ(got.tools, c.expected.tools) << c.fixture;
    EXPECT_EQ(got.unknown, c.expected.unknown) << c.fixture;
    EXPECT_EQ(got.monthly_spend, c.expected.monthly_spend) << c.fixture;
  }
}

}  // namespace
}  // namespace trelm
