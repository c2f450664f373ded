// Statements in the shapes banks and card issuers export them, and what
// discovery makes of each.
#include "discover/statement_charges.hpp"

#include <gtest/gtest.h>

#include <map>

#include "common/ir_error.hpp"
#include "common/utf8_path.hpp"
#include "discover/discover.hpp"
#include "tests/discover/discover_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;

// Holds what BankStatements compares from one discovery document. The zero and empty defaults are
// the expectation for a file whose every row is skipped.
struct Outcome {
  std::uint64_t rows_skipped = 0;
  std::string currency;
  std::vector<std::string> tools;  // "vendor monthly cadence", in the document's order
  std::vector<std::string> unknown;
  // This field is compared with EXPECT_EQ on doubles, so an expected sum such as 147.99 must be
  // exactly what the document holds.
  double monthly_spend = 0.0;
};

// Reads each member directly, with no fallback, so the document must carry every member used here.
Outcome outcome_of(const ordered_json& document) {
  Outcome outcome;
  outcome.rows_skipped = document["summary"]["rows_skipped"];
  outcome.currency = document["currency"];
  for (const ordered_json& tool : document["tools"]) {
    // dump() gives the cost's JSON text, so a tool without a monthly cost reads as its vendor,
    // then null, then its cadence.
    outcome.tools.push_back(tool["vendor"].get<std::string>() + " " + tool["cost"]["monthly"].dump() + " " +
                            tool["cost"]["cadence"].get<std::string>());
  }
  // Only merchant is read, which holds here because only statements are given as input, never
  // sign-ins.
  for (const ordered_json& entry : document["unknown"]) outcome.unknown.push_back(entry["merchant"]);
  outcome.monthly_spend = document["summary"]["monthly_spend"];
  return outcome;
}

// Runs whole discovery over each fixture statement with the test catalog, then reduces the
// document with outcome_of and compares it field by field.
TEST(BankStatements, CountWhatTheirColumnsDatesAndAmountsAllow) {
  struct Case {
    std::string fixture;
    Outcome expected;
  };
  // Each expected Outcome gives, in order, the rows skipped, the currency, the tool strings, the
  // unknown merchants and the monthly spend. That spend is the sum of the tools' monthly values:
  // 132.0 + 15.99 = 147.99 for the business card file, and 50.0 alone where the other tool has
  // null.
  const Case cases[] = {
      // month/day/year dates are no dates: every row is skipped
      {"card_us_export.csv", {4, "", {}, {}, 0.0}},
      // day-month-year reads as a year below 100, before the first day: skipped
      {"bank_dmy_export.csv", {2, "", {}, {}, 0.0}},
      // the byte-order mark stays in front of "Date", so no row has a date
      {"bank_bom_date_first.csv", {2, "", {}, {}, 0.0}},
      // debits are negative and outnumber the two credits, so every sign is
      // turned: Slack costs 50 a month, and Notion's refund (written +8.00)
      // leaves it one charge and no monthly cost; "-4,5" is skipped
      {"bank_bom_id_first.csv",
       {1,
        "GBP",
        {"Slack 50.0 monthly", "Notion null one charge seen"},
        {"ACME LTD SALARY", "CITY LETTINGS RENT"},
        50.0}},
      // thousands separators read in full; the decimal comma "98,76" is
      // skipped; Zoom's refund, its latest row, leaves its monthly cost
      {"card_business_export.csv",
       {1, "USD", {"Google Workspace 132.0 yearly", "Zoom 15.99 monthly"}, {"DELI 24"}, 147.99}},
  };
  // Only expenses are set, so no tool can come from sign-ins, seats, a deployment or detection.
  for (const Case& c : cases) {
    DiscoverInputs inputs;
    inputs.catalog = testing::test_catalog();
    inputs.expenses = {testing::fixture_path(c.fixture)};
    inputs.as_of = "2024-06-30";
    const Outcome got = outcome_of(discover(inputs));
    // Each field is checked on its own and tagged with the fixture name, so a failure shows which
    // part of which file differs.
    EXPECT_EQ(got.rows_skipped, c.expected.rows_skipped) << c.fixture;
    EXPECT_EQ(got.currency, c.expected.currency) << c.fixture;
    EXPECT_EQ(got.tools, c.expected.tools) << c.fixture;
    EXPECT_EQ(got.unknown, c.expected.unknown) << c.fixture;
    EXPECT_EQ(got.monthly_spend, c.expected.monthly_spend) << c.fixture;
  }
}

using StatementFiles = testing::DiscoverTest;

// Reads each inline file with read_statement alone, with no catalog or discovery. It checks how
// many rows are counted, how many become charges, that the rest are all counted as skipped, and
// the exact reason text.
TEST_F(StatementFiles, SayHowManyChargesTheyGiveAndWhyNone) {
  struct Case {
    std::string name;
    std::string content;
    std::uint64_t rows;
    std::uint64_t charges;
    std::string why;
  };
  // Reasons that close with a plain save as CSV share this ending. Cases that also need UTF-8, no
  // byte-order mark or other line ends close with their own words.
  const std::string save_it = "and save it as CSV, with commas.";
  // This is the whole reason for a file whose first line is already a charge. That line is taken
  // for the column names, so the file has one row fewer than its lines: no_header.csv has two
  // lines and one row, and one_charge.csv has none.
  const std::string data_for_names =
      "Trelm reads the first line as the column names, and this one holds data (a date or an amount), so the file "
      "needs a first line such as Date,Description,Amount: open it in a spreadsheet, insert a row at the top with "
      "those names above their columns, and save it as CSV, with commas.";
  // Each case gives a name, content, rows, charges and the reason. Causes come first, joined by a
  // period, then one piece of advice after a colon. Row numbers count the header line as row 1, so
  // in partly.csv the bad date on the third line is row 3. In huge.csv all five amounts are
  // refused, both infinities, NaN, 1e400 and 1e15 of either sign, but only the first is quoted.
  const Case cases[] = {
      {"clean.csv", "date,description,amount\n2024-05-01,Slack,8.75\n2024-06-01,Slack,8.75\n", 2, 2, ""},
      {"checking.csv",
       "Date,Description,Amount\n2024-04-28,ACME LTD SALARY,2500.00\n2024-05-04,SLACK TECHNOLOGIES,-50.00\n"
       "2024-05-09,NOTION LABS,-8.00\n2024-06-04,SLACK TECHNOLOGIES,-50.00\n",
       4, 4, ""},
      {"semicolons.csv",
       "Buchungstag;Verwendungszweck;Betrag;Waehrung\n06.12.2018;NETFLIX.COM;-8,78;EUR\n"
       "06.01.2019;NETFLIX.COM;-8,78;EUR\n",
       2, 0,
       "Its columns are separated by semicolons, not commas. Trelm can't tell which column holds the date, the "
       "description or the amount (its columns are \"Betrag\", \"Buchungstag\", \"Verwendungszweck\" and "
       "\"Waehrung\"). Its dates are not written as YYYY-MM-DD (the first is \"06.12.2018\"). Its amounts are not "
       "plain numbers (the first is \"-8,78\"): open it in a spreadsheet, rename the column \"Buchungstag\" to "
       "\"Date\", the column \"Verwendungszweck\" to \"Description\" and the column \"Betrag\" to \"Amount\", "
       "change the dates to the form YYYY-MM-DD (like 2024-01-31), write the amounts with a point before the cents "
       "and no currency sign (like 12.50), and save it as CSV, with commas between the columns."},
      {"tabs.csv", "Date\tDescription\tAmount\n2024-05-01\tSlack\t8.00\n", 1, 0,
       "Its columns are separated by tabs, not commas: open it in a spreadsheet and save it again as CSV, "
       "with commas between the columns."},
      {"bom_date.csv",
       "\xEF\xBB\xBF"
       "Date,Description,Amount\n2024-05-04,SLACK,50.00\n2024-06-04,SLACK,50.00\n",
       2, 0,
       "Trelm can't tell which column holds the date (its columns are \"Amount\", \"Date\" and \"Description\"), "
       "because an invisible mark (a byte-order mark) stands before the first column's name: open it in a "
       "spreadsheet and save it again as CSV, with commas and without a byte-order mark (in Excel, as "
       "\"CSV (Comma delimited)\")."},
      // a first column to rename is saved without the mark, which would hide its new name
      {"bom_renamed.csv",
       "\xEF\xBB\xBF"
       "Datum,Omschrijving,Bedrag\n2024-05-04,SLACK,-50.00\n",
       1, 0,
       "Trelm can't tell which column holds the date, the description or the amount (its columns are \"Bedrag\", "
       "\"Datum\" and \"Omschrijving\"): open it in a spreadsheet, rename the column \"Datum\" to \"Date\", the "
       "column \"Omschrijving\" to \"Description\" and the column \"Bedrag\" to \"Amount\", and save it as CSV, "
       "with commas and without a byte-order mark (in Excel, as \"CSV (Comma delimited)\")."},
      // the mark in front of a column nobody reads does no harm
      {"bom_id.csv",
       "\xEF\xBB\xBF"
       "ID,Date,Description,Amount\n1,2024-05-04,SLACK,50.00\n",
       1, 1, ""},
      {"debit_credit.csv",
       "Date,Description,Debit,Credit,Balance\n2024-05-04,SLACK TECHNOLOGIES,50.00,,1200.00\n"
       "2024-05-28,ACME SALARY,,2500.00,3700.00\n",
       2, 0,
       "Trelm can't tell which column holds the amount (its columns are \"Balance\", \"Credit\", \"Date\", \"Debit\" "
       "and \"Description\"); it needs one amount column, not separate debit and credit columns: open it in a "
       "spreadsheet, add a column named Amount that holds each row's debit minus its credit, " +
           save_it},
      {"debit_credit_wide.csv",
       "Transaction Date,Transaction Type,Sort Code,Account Number,Transaction Description,Debit Amount,"
       "Credit Amount,Balance\n2024-05-04,DEB,'11-22-33,12345678,SLACK TECHNOLOGIES,50.00,,1200.00\n",
       1, 0,
       "Trelm can't tell which column holds the description or the amount (its columns include \"Account Number\", "
       "\"Balance\", \"Credit Amount\", \"Debit Amount\" and \"Sort Code\"); it needs one amount column, not separate "
       "debit and credit columns: open it in a spreadsheet, rename the column \"Transaction Description\" to "
       "\"Description\", add a column named Amount that holds each row's debit minus its credit, " +
           save_it},
      {"counterparty.csv", "Completed Date,Counterparty,Amount\n2024-05-04 10:00:00,Slack,-8.00\n", 1, 0,
       "Trelm can't tell which column holds the date or the description (its columns are \"Amount\", "
       "\"Completed Date\" and \"Counterparty\"): open it in a spreadsheet, rename the column \"Completed Date\" "
       "to \"Date\" and the column \"Counterparty\" to \"Description\", " +
           save_it},
      // not UTF-8: the name that lost a letter is told by its place, never quoted
      {"latin1.csv", "Buchungstag,Empf\xE4nger,Betrag\n2024-05-04,Slack,8.00\n", 1, 0,
       "It is not saved as UTF-8, so some of its letters can't be read. Trelm can't tell which column holds the "
       "date, the description or the amount (its columns are \"Betrag\", \"Buchungstag\" and the second column): "
       "open it in a spreadsheet, rename the column \"Buchungstag\" to \"Date\", the second column to "
       "\"Description\" and the column \"Betrag\" to \"Amount\", and save it as CSV UTF-8, with commas."},
      {"us_dates.csv",
       "Transaction Date,Description,Amount\n01/15/2024,SLACK TECHNOLOGIES,8.75\n02/15/2024,SLACK TECHNOLOGIES,$9\n", 2,
       0,
       "Its dates are not written as YYYY-MM-DD (the first is \"01/15/2024\"). Its amounts are not plain numbers "
       "(the first is \"$9\"): open it in a spreadsheet, change the dates to the form YYYY-MM-DD (like 2024-01-31), "
       "write the amounts with a point before the cents and no currency sign (like 12.50), " +
           save_it},
      {"pounds.csv",
       "Date,Description,Amount\n2024-01-15,SLACK,\xC2\xA3"
       "12.00\n2024-02-15,SLACK,\xC2\xA3"
       "12.00\n",
       2, 0,
       "Its amounts are not plain numbers (the first is \"\xC2\xA3"
       "12.00\"): open it in a spreadsheet, write the amounts "
       "with a point before the cents and no currency sign (like 12.50), " +
           save_it},
      {"decimal_commas.csv", "Date,Description,Amount\n2024-05-01,Albert Heijn,\"-8,78\"\n", 1, 0,
       "Its amounts are not plain numbers (the first is \"-8,78\"): open it in a spreadsheet, write the amounts "
       "with a point before the cents and no currency sign (like 12.50), " +
           save_it},
      {"huge.csv",
       "date,description,amount\n2024-05-01,Slack,inf\n2024-05-02,Slack,NaN\n2024-05-03,Slack,1e400\n"
       "2024-05-04,Slack,1e15\n2024-05-05,Slack,-1e15\n",
       5, 0,
       "Its amounts are not plain numbers (the first is \"inf\"): open it in a spreadsheet, write the amounts "
       "with a point before the cents and no currency sign (like 12.50), " +
           save_it},
      // a date's last group of digits longer than any year is no date, and no number to overflow
      {"long_digits.csv", "Date,Description,Amount\n01.01.20240101000000,SLACK,8.00\n", 1, 0,
       "Its dates are not written as YYYY-MM-DD (the first is \"01.01.20240101000000\"): open it in a spreadsheet, "
       "change the dates to the form YYYY-MM-DD (like 2024-01-31), " +
           save_it},
      // the merchant column decides even when empty: it is named, and the column that holds the description
      {"empty_merchants.csv", "date,merchant,description,amount\n2024-05-01,,Slack,8.75\n", 1, 0,
       "Its column \"merchant\" is empty in every row, and the description is in another column (\"description\"): "
       "open it in a spreadsheet, delete the empty column or fill it, " +
           save_it},
      // old Mac line ends: the whole file is one line, the header, and gives no row
      {"mac_line_ends.csv", "Date,Description,Amount\r2024-05-01,SLACK,8.75\r2024-06-01,SLACK,8.75\r", 0, 0,
       "Its lines end with a carriage return alone, so Trelm reads the whole file as one line: open it in a "
       "spreadsheet and save it again as CSV, with commas and ordinary line ends (not \"CSV (Macintosh)\")."},
      {"mac_line_ends_then_lf.csv", "Date,Description,Amount\r2024-05-01,SLACK,8.75\r\n2024-06-01,SLACK,8.75\r\n", 1, 0,
       "Its lines end with a carriage return alone, so Trelm reads the whole file as one line: open it in a "
       "spreadsheet and save it again as CSV, with commas and ordinary line ends (not \"CSV (Macintosh)\")."},
      // charges from the first line on: the first is taken for the column names
      {"one_charge.csv", "2024-05-01,SLACK TECHNOLOGIES,8.75\n", 0, 0, data_for_names},
      {"no_header.csv", "2024-05-01,SLACK TECHNOLOGIES,8.75\n2024-06-01,SLACK TECHNOLOGIES,8.75\n", 1, 0,
       data_for_names},
      {"no_header_amount_first.csv", "-8.75,SLACK\n-8.75,SLACK\n", 1, 0, data_for_names},
      // a bank's title, account and period above the header, a blank line among them; the account number in the
      // first line looks like an amount, but the names further down tell what it is
      {"title_lines.csv",
       "Account details for:,12345678\nCurrent account\nPeriod:,2024-05-01 to 2024-06-30\n\n"
       "Date,Description,Amount\n2024-05-04,SLACK TECHNOLOGIES,-50.00\n2024-06-04,SLACK TECHNOLOGIES,-50.00\n",
       5, 0,
       "The file has 4 lines before its column names (on line 5): open it in a spreadsheet, delete the first 4 "
       "lines, " +
           save_it},
      {"one_title_line.csv",
       "Transactions: Visa card ending 1234\nTransaction Date,Details,Debit Amount,Credit Amount\n"
       "2024-05-04,SLACK,50.00,\n",
       2, 0,
       "The file has 1 line before its column names (on line 2). Trelm can't tell which column holds the "
       "description or the amount (its columns are \"Credit Amount\", \"Debit Amount\", \"Details\" and "
       "\"Transaction Date\"); it needs one amount column, not separate debit and credit columns: open it in a "
       "spreadsheet, delete the first line, rename the column \"Details\" to \"Description\", add a column named "
       "Amount that holds each row's debit minus its credit, " +
           save_it},
      // a charge whose description holds such names is no line of names
      {"names_in_charges.csv", "Datum,Omschrijving,Mededeling,Bedrag\n2024-05-02,CREDIT CARD PAYMENT,UPDATE,-30.00\n",
       1, 0,
       "Trelm can't tell which column holds the date, the description or the amount (its columns are \"Bedrag\", "
       "\"Datum\", \"Mededeling\" and \"Omschrijving\"): open it in a spreadsheet, rename the column \"Datum\" "
       "to \"Date\" and the column \"Bedrag\" to \"Amount\", rename the column that holds the description to "
       "\"Description\", " +
           save_it},
      // the names above the first row are found however far down, when the first line names no columns
      {"far_header.csv",
       "Statement\na\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ns\nt\n"
       "Date,Description,Amount\n2024-05-04,SLACK,8\n",
       22, 0,
       "The file has 21 lines before its column names (on line 22): open it in a spreadsheet, delete the first 21 "
       "lines, " +
           save_it},
      // an empty column the reading stops at, named with the one that holds the value
      {"empty_merchant_column.csv",
       "Date,Merchant,Description,Amount\n2024-05-04,,SLACK TECHNOLOGIES,50.00\n2024-06-04,,NOTION LABS,8.00\n", 2, 0,
       "Its column \"Merchant\" is empty in every row, and the description is in another column (\"Description\"): "
       "open it in a spreadsheet, delete the empty column or fill it, " +
           save_it},
      {"empty_date_column.csv", "Date,Booking Date,Description,Amount\n,2024-05-04,SLACK,50.00\n", 1, 0,
       "Its column \"Date\" is empty in every row, and the date is in another column (\"Booking Date\"): open it in "
       "a spreadsheet, delete the empty column and rename the column \"Booking Date\" to \"Date\", " +
           save_it},
      // the column that holds the value lost a letter: it is told by its place
      {"empty_beside_latin1.csv", "Date,Description,Descripci\xF3n,Amount\n2024-05-04,,SLACK,-8.00\n", 1, 0,
       "It is not saved as UTF-8, so some of its letters can't be read. Its column \"Description\" is empty in every "
       "row, and the description is in the third column: open it in a spreadsheet, delete the empty column and "
       "rename the column that holds the description to \"Description\", and save it as CSV UTF-8, with commas."},
      {"empty_amount_column.csv", "Date,Description,Amount,Foo\n2024-05-04,SLACK,,x\n2024-05-05,ZOOM,,y\n", 2, 0,
       "Its column \"Amount\" is empty in every row: open it in a spreadsheet, fill it in, " + save_it},
      // two amount columns under other names
      // debits written negative, and 0.00 where a row has none: the sign is read from every value, not the last
      {"debit_credit_zeros.csv",
       "Date,Description,Debit,Credit\n2024-05-04,SLACK,-50.00,0.00\n2024-05-28,ACME SALARY,0.00,2500.00\n", 2, 0,
       "Trelm can't tell which column holds the amount (its columns are \"Credit\", \"Date\", \"Debit\" and "
       "\"Description\"); it needs one amount column, not separate debit and credit columns: open it in a "
       "spreadsheet, add a column named Amount that holds each row's debit plus its credit, " +
           save_it},
      // ISO date-times are dates: the column that holds them is the one to rename, and only it
      {"iso_times.csv", "Started Date,Description,Amount\n2024-05-04T10:00:00,Slack,-8.00\n", 1, 0,
       "Trelm can't tell which column holds the date (its columns are \"Amount\", \"Description\" and \"Started "
       "Date\"): open it in a spreadsheet, rename the column \"Started Date\" to \"Date\", " +
           save_it},
      // a name of 42 bytes is cut at 40, before the letter that byte 40 lies in
      {"long_name.csv",
       "Date,Description,\xE3\x81\x8A\xE6\x94\xAF\xE6\x89\x95\xE3\x81\x84\xE9\x87\x91\xE9\xA1\x8D\xEF\xBC\x88"
       "\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89\xE4\xBC\x9A\xE7\xA4\xBE\xE8\xAB\x8B\xE6\xB1\x82\n"
       "2024-05-04,SLACK,-8.00\n",
       1, 0,
       "Trelm can't tell which column holds the amount (its columns are \"Date\", \"Description\" and "
       "\"\xE3\x81\x8A\xE6\x94\xAF\xE6\x89\x95\xE3\x81\x84\xE9\x87\x91\xE9\xA1\x8D\xEF\xBC\x88\xE3\x82\xAB"
       "\xE3\x83\xBC\xE3\x83\x89\xE4\xBC\x9A\xE7\xA4\xBE\xE8\xAB\x8B...\"): open it in a spreadsheet, rename "
       "the column \"\xE3\x81\x8A\xE6\x94\xAF\xE6\x89\x95\xE3\x81\x84\xE9\x87\x91\xE9\xA1\x8D\xEF\xBC\x88"
       "\xE3\x82\xAB\xE3\x83\xBC\xE3\x83\x89\xE4\xBC\x9A\xE7\xA4\xBE\xE8\xAB\x8B...\" to \"Amount\", " +
           save_it},
      {"withdrawals.csv",
       "Date,Description,Withdrawals,Deposits,Balance\n2024-05-04,SLACK,50.00,,1200.00\n"
       "2024-05-28,ACME SALARY,,2500.00,3700.00\n",
       2, 0,
       "Trelm can't tell which column holds the amount (its columns are \"Balance\", \"Date\", \"Deposits\", "
       "\"Description\" and \"Withdrawals\"); it needs one amount column, not separate withdrawal and deposit "
       "columns: open it in a spreadsheet, add a column named Amount that holds each row's withdrawal minus its "
       "deposit, " +
           save_it},
      {"money_in_out.csv",
       "Date,Description,Money In,Money Out\n2024-05-04,SLACK,,-50.00\n2024-05-28,SALARY,2500.00,\n", 2, 0,
       "Trelm can't tell which column holds the amount (its columns are \"Date\", \"Description\", \"Money In\" and "
       "\"Money Out\"); it needs one amount column, not separate money in and money out columns: open it in a "
       "spreadsheet, add a column named Amount that holds each row's money out plus its money in, " +
           save_it},
      {"paid_in_out.csv", "Date,Description,Paid out,Paid in\n2024-05-04,SLACK,50.00,\n", 1, 0,
       "Trelm can't tell which column holds the amount (its columns are \"Date\", \"Description\", \"Paid in\" and "
       "\"Paid out\"); it needs one amount column, not separate paid in and paid out columns: open it in a "
       "spreadsheet, add a column named Amount that holds each row's paid out minus its paid in, " +
           save_it},
      {"charge_payment.csv", "Posted,Payee,Charge,Payment\n2024-05-04,SLACK,50.00,\n2024-05-20,THANK YOU,,200.00\n", 2,
       0,
       "Trelm can't tell which column holds the amount (its columns are \"Charge\", \"Payee\", \"Payment\" and "
       "\"Posted\"); it needs one amount column, not separate charge and payment columns: open it in a spreadsheet, "
       "add a column named Amount that holds each row's charge minus its payment, " +
           save_it},
      // a "Payment Type" of words is no amount column
      {"payment_type.csv", "Date,Description,Charges,Payment Type\n2024-05-04,SLACK,$50.00,Card\n", 1, 0,
       "Trelm can't tell which column holds the amount (its columns are \"Charges\", \"Date\", \"Description\" and "
       "\"Payment Type\"). Its amounts are not plain numbers (the first is \"$50.00\"): open it in a spreadsheet, "
       "rename the column \"Charges\" to \"Amount\", write the amounts with a point before the cents and no "
       "currency sign (like 12.50), " +
           save_it},
      // column names the cause: named only where the values plainly show what they hold
      {"booking_date.csv", "Booking Date,Details,Amount\n2024-05-04,SLACK TECHNOLOGIES,-50.00\n", 1, 0,
       "Trelm can't tell which column holds the date or the description (its columns are \"Amount\", "
       "\"Booking Date\" and \"Details\"): open it in a spreadsheet, rename the column \"Booking Date\" to \"Date\" "
       "and the column \"Details\" to \"Description\", " +
           save_it},
      {"unclear_texts.csv", "Datum,Text,Summe\n2024-05-04,SLACK,8.00\n2024-05-05,7,9.00\n", 2, 0,
       "Trelm can't tell which column holds the date, the description or the amount (its columns are \"Datum\", "
       "\"Summe\" and \"Text\"): open it in a spreadsheet, rename the column \"Datum\" to \"Date\" and the column "
       "\"Summe\" to \"Amount\", rename the column that holds the description to \"Description\", " +
           save_it},
      {"two_text_columns.csv", "Date,Type,Name,Amount\n2024-05-04,DEB,SLACK,8.00\n", 1, 0,
       "Trelm can't tell which column holds the description (its columns are \"Amount\", \"Date\", \"Name\" and "
       "\"Type\"): open it in a spreadsheet, rename the column \"Name\" to \"Description\", " +
           save_it},
      // each column is filled somewhere, but every row lacks one of them
      {"incomplete_rows.csv", "date,description,amount\n2024-05-01,Slack,\n,Zoom,8.00\n2024-05-03,,8.00\n", 3, 0,
       "No row has a date, a description and an amount all filled in: open it in a spreadsheet, fill in the date, "
       "the description and the amount of each charge, " +
           save_it},
      // a JSON Lines file made from a CSV with the mark keeps it in the first member's name
      {"bom_member.jsonl",
       "{\"\xEF\xBB\xBF"
       "date\":\"2024-05-04\",\"description\":\"Slack\",\"amount\":8}\n",
       1, 0,
       "Trelm can't tell which column holds the date (its columns are \"amount\", \"date\" and \"description\"), "
       "because an invisible mark (a byte-order mark) stands before the first column's name: save it again without "
       "a byte-order mark."},
      {"empty.csv", "", 0, 0, ""},
      {"junk_line.csv", "Date=2024-06-01&Amount=8", 0, 0, ""},
      {"header_only.csv", "date,description,amount\n", 0, 0,
       "It holds only column names and no transactions (the export may be of an empty period)."},
      {"partly.csv", "date,description,amount\n2024-05-01,Slack,8.75\n05/01/2024,Slack,8.75\n", 2, 1,
       "1 row was skipped because it has a date not written as YYYY-MM-DD (row 3: \"05/01/2024\"): open it in a "
       "spreadsheet, change the dates to the form YYYY-MM-DD (like 2024-01-31), " +
           save_it},
  };
  for (const Case& c : cases) {
    // file() writes the content under the case's name in the fixture's directory and gives its
    // path to read_statement.
    const StatementReading reading = read_statement(file(c.name, c.content));
    EXPECT_EQ(reading.rows, c.rows) << c.name;
    EXPECT_EQ(reading.charges, c.charges) << c.name;
    // For the CSV files here skipped is always rows minus charges. JSON Lines lines that are no
    // object break this, as the JSON Lines test below shows.
    EXPECT_EQ(reading.skipped, c.rows - c.charges) << c.name;
    // The whole reason is compared, so any change of wording, order or punctuation in the reader
    // shows here.
    EXPECT_EQ(reading.why, c.why) << c.name;
    // No reason may hold the replacement character. It could come from a name cut inside a letter,
    // as long_name.csv guards by cutting at byte 40 before that letter, or from a letter the file
    // lost, which latin1.csv tells by its column's place.
    EXPECT_EQ(reading.why.find("\xEF\xBF\xBD"), std::string::npos) << c.name << ": a letter cut or lost";
  }
}

// A text as the page sends a file saved as UTF-16 ("Unicode text"): it
// reads the bytes as UTF-8, so the byte-order mark FF FE arrives as two
// U+FFFD and every ASCII letter with a zero byte after it.
std::string utf16_as_sent(std::string_view text) {
  // These two replacement characters stand for the two mark bytes, neither of which is valid
  // UTF-8.
  std::string sent = "\xEF\xBF\xBD\xEF\xBF\xBD";
  // Each byte is followed by a zero byte, which matches UTF-16 only for ASCII text, and the cases
  // pass only ASCII. For example, "Da" becomes the two characters, then D, a zero byte, a, and a
  // zero byte.
  for (char c : text) {
    sent += c;
    sent += '\0';
  }
  return sent;
}

// Every shape a bank's export or a mistake gives, each with all its causes
// in the order they are mended and the one closing advice, words it must
// never hold, and, where the advice can be followed, the file as a
// spreadsheet saves it once it is: that file gives every charge and no
// reason, so the advice never comes back.
TEST_F(StatementFiles, EveryShapeIsToldAllItsCausesAndNoOther) {
  using namespace std::string_literals;
  // One shape per case. The expected reason is assembled from causes and closing by the loop
  // below, and mended is the same data saved the way the advice asks.
  struct Case {
    std::string name;
    std::string content;
    std::uint64_t rows;
    std::uint64_t charges;
    std::vector<std::string> causes;
    std::string closing;
    std::vector<std::string> never;
    std::string mended;  // "" when the advice is to make another file
  };
  // The ending has no period because the loop adds it after any closing.
  const std::string commas = "and save it as CSV, with commas";
  // This is the advice for files that are no table the reader can take, such as PDF, OFX, QIF or
  // HTML, where downloading again is advised instead of saving from a spreadsheet.
  const std::string bank_export =
      "download the transactions from your bank as CSV instead (most banks offer \"Export\" or \"Download "
      "transactions\")";
  // A file that is no table must not get column, line-end or encoding advice.
  const std::vector<std::string> no_columns = {"rename", "column", "carriage return", "UTF-16"};
  // Cases whose advice is to make another file (PDF, workbooks, OFX, QIF, HTML), or whose rows
  // have nothing to fill in (header_alone, short_rows), leave mended empty. In
  // line_break_below_a_skip the 4 rows give 1 charge: row 2 lacks a description and the broken
  // quote makes 2 rows, so the first cause counts all 3 skipped. some_skip counts its 4 skips by
  // kind, in the order date, amount, description.
  const Case cases[] = {
      {"pdf.csv",
       "%PDF-1.7\n%\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
       4,
       0,
       {"It is a PDF, and Trelm reads statements saved as CSV"},
       bank_export,
       no_columns,
       ""},
      {"workbook.csv",
       "PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00\xEF\xBF\xBDZ\xEF\xBF\xBD\x13\x00\x00\x00[Content_Types].xml "
       "\xEF\xBF\xBD\xEF\xBF\xBD\n\xEF\xBF\xBD\x0C\xEF\xBF\xBDxl/workbook.xml\x00\n"s,
       1,
       0,
       {"It is a spreadsheet workbook (such as .xlsx), and Trelm reads statements saved as CSV"},
       "open it in a spreadsheet and save it as CSV, with commas",
       {"rename", "column", "carriage return", "UTF-16", "ZIP"},
       ""},
      {"old_workbook.csv",
       "\xEF\xBF\xBD\xEF\xBF\xBD\x11\xE0\xA1\xB1\x1A\xEF\xBF\xBD\x00\x00\x00\x00\x00\x00\x00\x00\n>\x00\x03\x00\n"s,
       1,
       0,
       {"It is an Excel workbook in the old .xls form, and Trelm reads statements saved as CSV"},
       "open it in a spreadsheet and save it as CSV, with commas",
       no_columns,
       ""},
      {"ofx.csv",
       "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX>\n<BANKMSGSRSV1>\n"
       "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240504<TRNAMT>-8.75<NAME>SLACK\n</OFX>\n",
       6,
       0,
       {"It is an OFX file (for Money or Quicken), and Trelm reads statements saved as CSV"},
       bank_export,
       no_columns,
       ""},
      {"qif.csv",
       "!Type:Bank\nD05/04/2024\nT-8.75\nPSLACK\n^\n",
       4,
       0,
       {"It is a QIF file (for Quicken), and Trelm reads statements saved as CSV"},
       bank_export,
       no_columns,
       ""},
      {"page.csv",
       "<!DOCTYPE html>\n<html><body><table>\n<tr><td>Date</td><td>Description</td><td>Amount</td></tr>\n"
       "<tr><td>2024-05-04</td><td>SLACK</td><td>-8.75</td></tr>\n</table></body></html>\n",
       4,
       0,
       {"It is a web page (HTML), and Trelm reads statements saved as CSV"},
       bank_export + ", or open it in a spreadsheet and save it as CSV, with commas",
       no_columns,
       ""},
      // a spreadsheet's "Unicode text": its tabs go with the UTF-16
      {"unicode_text.csv",
       utf16_as_sent("Date\tDescription\tAmount\r\n2024-05-04\tSLACK\t-8.75\r\n2024-06-04\tSLACK\t-8.75\r\n"),
       3,  // the zero byte after the last line end is a line of its own
       0,
       {"It is saved as UTF-16 (as a spreadsheet's \"Unicode text\" is), not as UTF-8"},
       "open it in a spreadsheet and save it again as CSV UTF-8, with commas",
       {"carriage return", "tabs", "rename"},
       "Date,Description,Amount\n2024-05-04,SLACK,-8.75\n2024-06-04,SLACK,-8.75\n"},
      {"unicode_text_lf.csv",
       utf16_as_sent("Datum\tText\tBetrag\n31.01.2026\tNETFLIX.COM\t-8,78\n28.02.2026\tNETFLIX.COM\t-8,78\n"),
       3,
       0,
       {"It is saved as UTF-16 (as a spreadsheet's \"Unicode text\" is), not as UTF-8",
        "Trelm can't tell which column holds the date, the description or the amount (its columns are \"Betrag\", "
        "\"Datum\" and \"Text\")",
        "Its dates are not written as YYYY-MM-DD (the first is \"31.01.2026\")",
        "Its amounts are not plain numbers (the first is \"-8,78\")"},
       "open it in a spreadsheet, rename the column \"Datum\" to \"Date\", the column \"Text\" to \"Description\" "
       "and the column \"Betrag\" to \"Amount\", change the dates to the form YYYY-MM-DD (like 2024-01-31), write "
       "the amounts with a point before the cents and no currency sign (like 12.50), and save it as CSV UTF-8, with "
       "commas",
       {"carriage return", "tabs"},
       "Date,Description,Amount\n2026-01-31,NETFLIX.COM,-8.78\n2026-02-28,NETFLIX.COM,-8.78\n"},
      // Windows-1252 as the page sends it: the lost letters are never quoted
      {"latin1.csv",
       "Buchungstag;Empf\xEF\xBF\xBDnger;Betrag\n31.01.2026;CAF\xEF\xBF\xBD NOIR;-8,78\n"
       "28.02.2026;CAF\xEF\xBF\xBD NOIR;-8,78\n",
       2,
       0,
       {"It is not saved as UTF-8, so some of its letters can't be read",
        "Its columns are separated by semicolons, not commas",
        "Trelm can't tell which column holds the date, the description or the amount (its columns are \"Betrag\", "
        "\"Buchungstag\" and the second column)",
        "Its dates are not written as YYYY-MM-DD (the first is \"31.01.2026\")",
        "Its amounts are not plain numbers (the first is \"-8,78\")"},
       "open it in a spreadsheet, rename the column \"Buchungstag\" to \"Date\", the second column to "
       "\"Description\" and the column \"Betrag\" to \"Amount\", change the dates to the form YYYY-MM-DD (like "
       "2024-01-31), write the amounts with a point before the cents and no currency sign (like 12.50), and save it "
       "as CSV UTF-8, with commas between the columns",
       {"\xEF\xBF\xBD", "Empf"},
       "Date,Description,Amount\n2026-01-31,CAF\xC3\x89 NOIR,-8.78\n2026-02-28,CAF\xC3\x89 NOIR,-8.78\n"},
      // a title above names in another language
      {"title_dutch.csv",
       "EXPORT,\nDatum,Omschrijving,Bedrag\n2026-01-31,NETFLIX.COM,-8.78\n2026-02-28,NETFLIX.COM,-8.78\n",
       3,
       0,
       {"The file has 1 line before its column names (on line 2)",
        "Trelm can't tell which column holds the date, the description or the amount (its columns are \"Bedrag\", "
        "\"Datum\" and \"Omschrijving\")"},
       "open it in a spreadsheet, delete the first line, rename the column \"Datum\" to \"Date\", the column "
       "\"Omschrijving\" to \"Description\" and the column \"Bedrag\" to \"Amount\", " +
           commas,
       {"EXPORT", "\"\""},
       "Date,Description,Amount\n2026-01-31,NETFLIX.COM,-8.78\n2026-02-28,NETFLIX.COM,-8.78\n"},
      // a title and an account line padded with empty fields to the table's width
      {"padded_title.csv",
       "Statement for account 12345678,,,\nFrom 2026-01-01 to 2026-01-31,,,\n,,,\nDate,Description,Amount,Balance\n"
       "2026-01-31,NETFLIX.COM,-8.78,100.00\n",
       4,
       0,
       {"The file has 3 lines before its column names (on line 4)"},
       "open it in a spreadsheet, delete the first 3 lines, " + commas,
       {"Statement for", "rename"},
       "Date,Description,Amount,Balance\n2026-01-31,NETFLIX.COM,-8.78,100.00\n"},
      // semicolons, and a decimal comma on the first line: every cause at once
      {"decimal_comma_first.csv",
       "Kontostand;1.234,56 EUR\nBuchungstag;Verwendungszweck;Betrag\n31.01.2026;NETFLIX.COM;-8,78\n"
       "28.02.2026;NETFLIX.COM;-8,78\n",
       3,
       0,
       {"The file has 1 line before its column names (on line 2)",
        "Its columns are separated by semicolons, not commas",
        "Trelm can't tell which column holds the date, the description or the amount (its columns are \"Betrag\", "
        "\"Buchungstag\" and \"Verwendungszweck\")",
        "Its dates are not written as YYYY-MM-DD (the first is \"31.01.2026\")",
        "Its amounts are not plain numbers (the first is \"-8,78\")"},
       "open it in a spreadsheet, delete the first line, rename the column \"Buchungstag\" to \"Date\", the column "
       "\"Verwendungszweck\" to \"Description\" and the column \"Betrag\" to \"Amount\", change the dates to the "
       "form YYYY-MM-DD (like 2024-01-31), write the amounts with a point before the cents and no currency sign "
       "(like 12.50), and save it as CSV, with commas between the columns",
       {"56 EUR", "1.234", "Kontostand"},
       "Date,Description,Amount\n2026-01-31,NETFLIX.COM,-8.78\n2026-02-28,NETFLIX.COM,-8.78\n"},
      // a column name with a digit in it is no data
      {"digit_in_name.csv",
       "\xE5\x88\xA9\xE7\x94\xA8\xE6\x97\xA5,\xE5\x88\xA9\xE7\x94\xA8\xE5\xBA\x97\xE5\x90\x8D"
       "1,"
       "\xE5\x88\xA9\xE7\x94\xA8\xE9\x87\x91\xE9\xA1\x8D\n2026/01/31,NETFLIX.COM,1490\n2026/02/28,NETFLIX.COM,1490\n",
       2,
       0,
       {"Trelm can't tell which column holds the date, the description or the amount (its columns are "
        "\"\xE5\x88\xA9\xE7\x94\xA8\xE5\xBA\x97\xE5\x90\x8D"
        "1\", \"\xE5\x88\xA9\xE7\x94\xA8\xE6\x97\xA5\" and "
        "\"\xE5\x88\xA9\xE7\x94\xA8\xE9\x87\x91\xE9\xA1\x8D\")",
        "Its dates are not written as YYYY-MM-DD (the first is \"2026/01/31\")"},
       "open it in a spreadsheet, rename the column \"\xE5\x88\xA9\xE7\x94\xA8\xE6\x97\xA5\" to \"Date\", the column "
       "\"\xE5\x88\xA9\xE7\x94\xA8\xE5\xBA\x97\xE5\x90\x8D"
       "1\" to \"Description\" and the column "
       "\"\xE5\x88\xA9\xE7\x94\xA8\xE9\x87\x91\xE9\xA1\x8D\" to \"Amount\", change the dates to the form YYYY-MM-DD "
       "(like 2024-01-31), " +
           commas,
       {"holds data", "insert a row"},
       "Date,Description,Amount\n2026-01-31,NETFLIX.COM,1490\n2026-02-28,NETFLIX.COM,1490\n"},
      // a line break inside a quoted description splits its row in two
      {"line_break.csv",
       "Date,Description,Amount\n2026-01-05,\"AMAZON\nMKTP US\",-8.00\n2026-01-06,\"APPLE\nSTORE\",-9.00\n",
       4,
       0,
       {"Some descriptions hold line breaks inside quotes (the first is in row 2), so Trelm reads each such row as "
        "two"},
       "open it in a spreadsheet, remove the line breaks from the descriptions, " + commas,
       {"add a column", "rename", "YYYY-MM-DD"},
       "Date,Description,Amount\n2026-01-05,AMAZON MKTP US,-8.00\n2026-01-06,APPLE STORE,-9.00\n"},
      {"line_break_beside_charges.csv",
       "Date,Description,Amount\n2026-01-04,SLACK,-8.75\n2026-01-05,\"AMAZON\nMKTP "
       "US\",-8.00\n2026-01-06,NOTION,-9.00\n",
       4,
       2,
       {"2 rows were skipped because some descriptions hold line breaks inside quotes (the first is in row 3), so "
        "Trelm reads each such row as two"},
       "open it in a spreadsheet, remove the line breaks from the descriptions, " + commas,
       {"no date", "no amount", "YYYY-MM-DD"},
       "Date,Description,Amount\n2026-01-04,SLACK,-8.75\n2026-01-05,AMAZON MKTP US,-8.00\n2026-01-06,NOTION,-9.00\n"},
      // a row skipped above the first line break is told too; the parts the break makes are not
      {"line_break_below_a_skip.csv",
       "Date,Description,Amount\n2026-01-04,,-8.75\n2026-01-05,SLACK,-8.00\n2026-01-06,\"AMAZON\nMKTP\",-9.00\n",
       4,
       1,
       {"3 rows were skipped because some descriptions hold line breaks inside quotes (the first is in row 4), so "
        "Trelm reads each such row as two",
        "Also, row 2 has no description"},
       "open it in a spreadsheet, remove the line breaks from the descriptions, fill in the missing descriptions, " +
           commas,
       {"no amount", "YYYY-MM-DD"},
       "Date,Description,Amount\n2026-01-04,ACME,-8.75\n2026-01-05,SLACK,-8.00\n2026-01-06,AMAZON MKTP,-9.00\n"},
      // rows that skip beside charges: a decimal comma, a currency sign, a date in another form, no description
      {"some_skip.csv",
       "Date,Description,Amount\n2026-01-05,SLACK,-8.75\n2026-01-06,NOTION,\"-8,00\"\n2026-01-07,ZOOM,\xC2\xA3"
       "9.99\n01/08/2026,FIGMA,-12.00\n2026-01-09,,-3.00\n",
       5,
       1,
       {"4 rows were skipped: 1 has a date not written as YYYY-MM-DD (row 5: \"01/08/2026\"), 2 have amounts that "
        "are not plain numbers (the first in row 3: \"-8,00\") and 1 has no description (row 6)"},
       "open it in a spreadsheet, change the dates to the form YYYY-MM-DD (like 2024-01-31), write the amounts with "
       "a point before the cents and no currency sign (like 12.50), fill in the missing descriptions, " +
           commas,
       {"rename"},
       "Date,Description,Amount\n2026-01-05,SLACK,-8.75\n2026-01-06,NOTION,-8.00\n2026-01-07,ZOOM,9.99\n"
       "2026-01-08,FIGMA,-12.00\n2026-01-09,ACME,-3.00\n"},
      {"header_alone.csv",
       "Date,Description,Amount\r\n",
       0,
       0,
       {"It holds only column names and no transactions (the export may be of an empty period)."},
       "",
       {"rename", "open it"},
       ""},
      {"short_rows.csv",
       "Date,Description,Amount\n2024-01-05\n2024-02-05\n",
       2,
       0,
       {"Its rows lack the description and the amount (row 2 holds 1 field under 3 column names)"},
       "open it in a spreadsheet, fill in the description and the amount of each row, " + commas,
       {"rename", "Description and Amount,"},
       ""},
      {"open_quote.csv",
       "\"Date,Description,Amount\n2024-01-05,SLACK,-8.75\n2024-02-05,SLACK,-8.75\n",
       2,
       0,
       {"Its column names open a quote (\") that is never closed, so Trelm reads them as one column"},
       "open it in a text editor, delete that quote mark, and save it",
       {"rename", "spreadsheet"},
       "Date,Description,Amount\n2024-01-05,SLACK,-8.75\n2024-02-05,SLACK,-8.75\n"},
      // old Mac line ends, and names to rename under them
      {"mac_dutch.csv",
       "Datum,Omschrijving,Bedrag\r2026-01-31,NETFLIX.COM,-8.78\r2026-02-28,NETFLIX.COM,-8.78\r",
       0,
       0,
       {"Its lines end with a carriage return alone, so Trelm reads the whole file as one line",
        "Trelm can't tell which column holds the date, the description or the amount (its columns are \"Bedrag\", "
        "\"Datum\" and \"Omschrijving\")"},
       "open it in a spreadsheet, rename the column \"Datum\" to \"Date\", the column \"Omschrijving\" to "
       "\"Description\" and the column \"Bedrag\" to \"Amount\", and save it as CSV, with commas and ordinary line "
       "ends (not \"CSV (Macintosh)\")",
       {"UTF-16"},
       "Date,Description,Amount\n2026-01-31,NETFLIX.COM,-8.78\n2026-02-28,NETFLIX.COM,-8.78\n"},
  };
  for (const Case& c : cases) {
    const StatementReading reading = read_statement(file(c.name, c.content));
    // rows counts lines read as rows, so a quoted line break adds one, as 4 rows for the 2 records
    // of line_break.csv show.
    EXPECT_EQ(reading.rows, c.rows) << c.name;
    EXPECT_EQ(reading.charges, c.charges) << c.name;
    std::string told;
    // Causes are joined by ". ". A non-empty closing follows after ": " and ends with a period, so
    // causes A and B with closing C give "A. B: C.". header_alone has no closing, so its reason is
    // its single cause, which already ends in a period.
    for (const std::string& cause : c.causes) told += (told.empty() ? "" : ". ") + cause;
    if (!c.closing.empty()) told += ": " + c.closing + ".";
    EXPECT_EQ(reading.why, told) << c.name;
    // Each word in never must be absent, so no reason gives advice for something its file does not
    // have, such as a rename for a PDF.
    for (const std::string& word : c.never) {
      EXPECT_EQ(reading.why.find(word), std::string::npos) << c.name << " must not say " << word;
    }
    if (c.mended.empty()) continue;
    // The mended text is written under its own name and read as a separate file.
    const StatementReading mended = read_statement(file("mended_" + c.name, c.mended));
    // Every row of the mended file must be a charge, there must be at least one, and no reason may
    // be given, so the same advice cannot come back.
    EXPECT_EQ(mended.charges, mended.rows) << c.name;
    EXPECT_GT(mended.charges, 0u) << c.name;
    EXPECT_EQ(mended.why, "") << c.name;
  }
}

// Whatever a file holds, rows without a charge get a reason, in plain
// UTF-8 that ends a sentence and quotes no letter the file lost.
TEST_F(StatementFiles, OddFilesWithRowsStillGetAReason) {
  using namespace std::string_literals;
  // Blank and zero-filled lines, fields that are all empty, lone quotes, bytes that are not UTF-8,
  // a semicolon header over an empty row, and tabs; none of these holds a charge.
  const std::string contents[] = {
      "\n\n\n\0\0\0\0\0\0\0\0\n\0\0\0\0\0\0\0\0\0\0\0\0\n"s,
      ",,,,\n,,,,\n",
      "\"\n\"\n\"\n",
      "\xFF\xFE\xFD\n\x80\x81\x82\n",
      "Date;Description;Amount\n;;\n",
      "a\tb\n\tc\n",
  };
  for (const std::string& content : contents) {
    const StatementReading reading = read_statement(file("odd.csv", content));
    // ASSERT stops at the first content that gives no row, because the checks below concern only
    // files with rows to explain.
    ASSERT_GT(reading.rows, 0u) << ::testing::PrintToString(content);
    EXPECT_EQ(reading.charges, 0u) << ::testing::PrintToString(content);
    // The reason must end as a sentence and be valid UTF-8 with no replacement character, even for
    // the content whose bytes are all invalid UTF-8.
    EXPECT_TRUE(reading.why.ends_with(".")) << ::testing::PrintToString(content) << ": " << reading.why;
    EXPECT_TRUE(is_utf8(reading.why)) << ::testing::PrintToString(content);
    EXPECT_EQ(reading.why.find("\xEF\xBF\xBD"), std::string::npos) << ::testing::PrintToString(content);
  }
}

// writes_spending_negative is true only when negative amounts outnumber positive ones.
TEST_F(StatementFiles, AFileOfMostlyNegativeChargesWritesSpendingNegative) {
  struct Case {
    std::string amounts;  // one charge each
    bool negative;
  };
  // -50,-8,2500 has two negatives against one positive, so it is true. -50,50 ties and stays
  // false. -50,0,0 is true while 0 alone is false, so zeros count on neither side. The empty list
  // gives no row and is false.
  const Case cases[] = {
      {"-50,-8,2500", true}, {"50,8,-8", false}, {"-50,50", false}, {"-50,0,0", true}, {"0", false}, {"", false},
  };
  for (const Case& c : cases) {
    std::string content = "date,description,amount\n";
    std::size_t start = 0;
    // Each comma-separated amount becomes one row dated the same day, and an empty list leaves
    // only the header.
    while (start < c.amounts.size()) {
      std::size_t comma = c.amounts.find(',', start);
      if (comma == std::string::npos) comma = c.amounts.size();
      content += "2024-05-01,Slack," + c.amounts.substr(start, comma - start) + "\n";
      // start moves past the comma; after the last amount it passes the end and the loop stops.
      start = comma + 1;
    }
    EXPECT_EQ(read_statement(file("s.csv", content)).writes_spending_negative(), c.negative) << c.amounts;
  }
}

// The callback runs once per charge in file order. The row whose date is "bad" gives no call and
// is counted as skipped, and Posted, Payee and Net are taken as date, description and amount.
TEST_F(StatementFiles, VisitsEachChargeWithItsRowInFileOrder) {
  std::vector<std::string> seen;
  const StatementReading reading =
      read_statement(file("s.csv",
                          "Posted,Payee,Net,Currency\n2024-05-01,Slack,8.75,EUR\nbad,Zoom,1,EUR\n"
                          "2024-05-03,Zoom,-2,USD\n"),
                     [&](const StatementCharge& charge) {
                       // day is an integer count of days, so rows two days apart give 19844 and
                       // 19846. std::to_string prints the amount with six decimals.
                       seen.push_back(std::string(charge.merchant) + " " + std::to_string(charge.day) + " " +
                                      std::to_string(charge.amount) + " " + std::string(charge.currency));
                     });
  // Both amounts keep their written signs, with one negative against one positive, and each
  // currency comes from its own row's Currency column.
  EXPECT_EQ(seen, (std::vector<std::string>{"Slack 19844 8.750000 EUR", "Zoom 19846 -2.000000 USD"}));
  EXPECT_EQ(reading.skipped, 1u);
  EXPECT_EQ(reading.negative, 1u);
  EXPECT_EQ(reading.positive, 1u);
}

// A JSON Lines line that is not an object, whether other JSON or not JSON at all, is skipped
// without being counted as a row. So here skipped (2) is more than rows minus charges (0).
TEST_F(StatementFiles, JsonLinesLinesThatAreNoObjectCountAsSkippedNotAsRows) {
  const StatementReading reading = read_statement(
      file("s.jsonl", "{\"date\":\"2024-05-01\",\"merchant\":\"Slack\",\"amount\":8.5}\n[1]\nnot json\n"));
  EXPECT_EQ(reading.rows, 1u);
  EXPECT_EQ(reading.charges, 1u);
  EXPECT_EQ(reading.skipped, 2u);
}

// Over a MiB of rows, the reason still comes from all of them: the clues
// gathered far into the file (a first bad date near its end) name it.
TEST_F(StatementFiles, ALargeFileGivesTheReasonOfAllItsRows) {
  // The four rows are a good charge, a date in another form, a good negative charge, and an amount
  // with a currency sign. The longest is 22 bytes.
  const std::string rows[] = {"2024-05-01,Slack,8.75\n", "05/01/2024,Zoom,1\n", "2024-05-02,Notion,-2\n",
                              "2024-05-03,Asana,$4\n"};
  struct Case {
    std::string name;
    std::string header;
    std::vector<std::size_t> pattern;  // the rows above, repeated in this order to 1 MiB
    std::vector<std::size_t> then;     // and these for a quarter MiB more
    std::string why_begins;
  };
  // mixed has an empty why_begins, and starts_with("") is true for any reason, so it checks only
  // the counts. mark puts the byte-order mark before the date column, beside debit and credit
  // columns, and expects the date cause first. late_bad_date fills the first MiB with
  // currency-sign rows only, so its first bad date comes after that.
  const Case cases[] = {
      {"mixed.csv", "date,description,amount\n", {0, 1, 2, 3}, {0}, ""},
      {"mark.csv",
       "\xEF\xBB\xBF"
       "date,description,amount,Debit,Credit\n",
       {1, 3},
       {1},
       "Trelm can't tell which column holds the date"},
      // the first bad date lies in the last part
      {"late_bad_date.csv",
       "date,description,amount\n",
       {3},
       {3, 1},
       "Its dates are not written as YYYY-MM-DD (the first is \"05/01/2024\")"},
  };
  for (const Case& c : cases) {
    std::string content = c.header;
    // Appends the pattern rows in turn until the content, header included, reaches 1u << 20 =
    // 1048576 bytes. It may end a little past that mark.
    for (std::size_t i = 0; content.size() < (1u << 20); ++i) content += rows[c.pattern[i % c.pattern.size()]];
    // Then cycles the then rows until 5u << 18 = 1310720 bytes, a quarter MiB more.
    for (std::size_t i = 0; content.size() < (5u << 18); ++i) content += rows[c.then[i % c.then.size()]];
    const StatementReading from_file = read_statement(file(c.name, content));
    // Even at this size, every row is either a charge or skipped.
    EXPECT_EQ(from_file.skipped, from_file.rows - from_file.charges) << c.name;
    EXPECT_TRUE(from_file.why.starts_with(c.why_begins)) << c.name << ": " << from_file.why;
    // With rows of at most 22 bytes, 1310720 bytes give over 59000 rows, so passing 50000 shows
    // the reading went through the whole file.
    EXPECT_GT(from_file.rows, 50000u) << c.name;
  }
}

// A path with no file behind it makes read_statement throw IrError instead of returning a reading.
TEST_F(StatementFiles, AFileThatCannotBeOpenedThrows) { EXPECT_THROW(read_statement(dir / "missing.csv"), IrError); }

// These fields are kept as JSON text so that null, 50.0 and a count compare exactly as the
// document writes them.
struct Costs {
  std::vector<std::string> tools;  // "vendor monthly", in the document's order
  std::vector<std::string> unknown;
  std::string monthly_spend;
};

Costs costs_of(const ordered_json& document) {
  Costs costs;
  for (const ordered_json& tool : document["tools"]) {
    costs.tools.push_back(tool["vendor"].get<std::string>() + " " + tool["cost"]["monthly"].dump());
  }
  for (const ordered_json& entry : document["unknown"]) {
    // An unknown merchant reads as its name and its charge count, e.g. "ACME LTD SALARY 1".
    costs.unknown.push_back(entry["merchant"].get<std::string>() + " " + entry["charges"].dump());
  }
  costs.monthly_spend = document["summary"]["monthly_spend"].dump();
  return costs;
}

TEST_F(StatementFiles, SpendingWrittenNegativeCountsAsPositiveCosts) {
  // Five debits written negative outnumber the one credit, so the signs are turned; the salary
  // becomes an unknown merchant with one charge and adds no cost.
  const std::string checking =
      "Date,Description,Amount\n"
      "2024-04-04,SLACK TECHNOLOGIES,-50.00\n"
      "2024-04-28,ACME LTD SALARY,2500.00\n"
      "2024-05-04,SLACK TECHNOLOGIES,-50.00\n"
      "2024-05-09,NOTION LABS,-8.00\n"
      "2024-06-04,SLACK TECHNOLOGIES,-50.00\n"
      "2024-06-09,NOTION LABS,-8.00\n";
  // Three positive amounts against one negative, so the amounts stay as written.
  const std::string card =
      "Date,Description,Amount\n"
      "2024-04-10,ZOOM.US,15.00\n"
      "2024-05-10,ZOOM.US,15.00\n"
      "2024-05-20,LINEAR ORBIT,10.00\n"
      "2024-06-20,LINEAR ORBIT,-10.00\n";  // a refund, the latest row: Linear is left one charge
  // one charge each way: the amounts stay as written, and the refund pays nothing
  const std::string tie = "Date,Description,Amount\n2024-05-04,DROPBOX,5.00\n2024-06-04,DROPBOX,-5.00\n";
  struct Case {
    std::string label;
    std::vector<std::string> files;
    Costs expected;
  };
  // checking gives 50.0 + 8.0 = 58.0. card gives 15.0 and null for the refunded vendor. both gives
  // 50 + 15 + 8 = 73.0: pooled, the 6 negatives would outnumber the 4 positives and turn the
  // card's costs, so each file's sign is decided on its own. tie gives one null tool and 0.0. In
  // these cases tools come largest monthly cost first, with null last.
  const Case cases[] = {
      {"checking", {"checking"}, {{"Slack 50.0", "Notion 8.0"}, {"ACME LTD SALARY 1"}, "58.0"}},
      {"card", {"card"}, {{"Zoom 15.0", "Linear null"}, {}, "15.0"}},
      {"both",
       {"checking", "card"},
       {{"Slack 50.0", "Zoom 15.0", "Notion 8.0", "Linear null"}, {"ACME LTD SALARY 1"}, "73.0"}},
      {"tie", {"tie"}, {{"Dropbox null"}, {}, "0.0"}},
  };
  const std::map<std::string, std::string> contents = {{"checking", checking}, {"card", card}, {"tie", tie}};
  for (const Case& c : cases) {
    // base comes from the fixture; each named file is written and appended to expenses in the
    // listed order.
    DiscoverInputs inputs = base;
    for (const std::string& name : c.files) inputs.expenses.push_back(file(name + ".csv", contents.at(name)));
    const Costs got = costs_of(discover(inputs));
    EXPECT_EQ(got.tools, c.expected.tools) << c.label;
    EXPECT_EQ(got.unknown, c.expected.unknown) << c.label;
    EXPECT_EQ(got.monthly_spend, c.expected.monthly_spend) << c.label;
  }
}

// A long statement's charges are matched a batch at a time beside the
// reading: the tools' charges, the unknown merchants' counts and the sign
// rule must come out as from the same charges in a short file.
TEST_F(StatementFiles, AStatementOfManyThousandRowsGivesWhatItsChargesGiveInAShortFile) {
  const std::string header = "Date,Description,Amount\n";
  const std::vector<std::string> vendor_rows = {
      "2024-04-04,SLACK TECHNOLOGIES,-50.00\n", "2024-05-04,SLACK TECHNOLOGIES,-50.00\n",
      "2024-05-09,NOTION LABS,-8.00\n", "2024-06-04,SLACK TECHNOLOGIES,-50.00\n", "2024-06-09,NOTION LABS,-8.00\n"};
  std::string long_file = header;
  std::string short_file = header;
  const std::size_t rows = 20000;
  for (std::size_t i = 0; i < rows; ++i) {
    // rows / 5 = 4000, so a vendor row goes in when i % 4000 == 3999, at i = 3999, 7999, up to
    // 19999. That takes vendor_rows[0] to [4] in turn, and both files get the same five.
    if (i % (rows / vendor_rows.size()) == rows / vendor_rows.size() - 1) {
      long_file += vendor_rows[i / (rows / vendor_rows.size())];
      short_file += vendor_rows[i / (rows / vendor_rows.size())];
    }
    // Shops charged once or twice each, negative like the rest: the file
    // writes spending negative, and the shops are what is unknown.
    const std::string shop =
        "2024-05-" + std::string(i % 2 == 0 ? "01" : "02") + ",SHOP " + std::to_string(i / 2) + ",-3.00\n";
    // Since i / 2 names the shop, each shop appears twice, on an even and an odd i, so 20000 rows
    // make 10000 shops with two charges each.
    long_file += shop;
    // The short file keeps only the first four shop rows, two shops twice each, beside the same
    // vendor rows.
    short_file += i < 4 ? shop : "";
  }
  DiscoverInputs long_inputs = base;
  long_inputs.expenses = {file("long.csv", long_file)};
  DiscoverInputs short_inputs = base;
  short_inputs.expenses = {file("short.csv", short_file)};
  const Costs long_costs = costs_of(discover(long_inputs));
  const Costs short_costs = costs_of(discover(short_inputs));
  EXPECT_EQ(long_costs.tools, (std::vector<std::string>{"Slack 50.0", "Notion 8.0"}));
  // The tools must match between the two files, so batching the long file loses and doubles no
  // vendor charge.
  EXPECT_EQ(long_costs.tools, short_costs.tools);
  ASSERT_EQ(long_costs.unknown.size(), rows / 2);
  // Each shop's two charges must be counted together even when the batching splits them apart.
  for (const std::string& entry : long_costs.unknown) EXPECT_TRUE(entry.ends_with(" 2")) << entry;
}

TEST_F(StatementFiles, AmountsThatBreakTheSumsAreSkipped) {
  DiscoverInputs inputs = base;
  inputs.expenses = {file("s.csv",
                          "date,description,amount\n"
                          "2024-05-01,Slack,10\n"
                          "2024-05-01,Slack,inf\n"
                          "2024-05-01,Slack,-infinity\n"
                          "2024-05-01,Slack,nan\n"
                          "2024-05-01,Slack,1e400\n"
                          "2024-05-01,Slack,1e306\n"
                          "2024-05-01,Slack,1e15\n"
                          "2024-05-01,Slack,-1000000000000000\n"
                          "2024-05-01,Zoom,999999999999999\n"
                          "2024-06-01,Slack,10\n")};
  const ordered_json document = discover(inputs);
  // Seven rows are skipped: both infinities, nan, 1e400, 1e306, and 1e15 of either sign.
  // 999999999999999, one below 1e15, is kept.
  EXPECT_EQ(document["summary"]["rows_skipped"], 7);
  // The two rows of 10 a month apart give a monthly cost of 10.0. The one large kept charge leaves
  // its vendor with no monthly cost.
  EXPECT_EQ(costs_of(document).tools, (std::vector<std::string>{"Slack 10.0", "Zoom null"}));
  // So the large kept amount adds nothing to the monthly spend.
  EXPECT_EQ(document["summary"]["monthly_spend"], 10.0);
}

}  // namespace
}  // namespace trelm
