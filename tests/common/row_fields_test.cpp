// The field reader must give exactly what first_field gives on the rows of
// read_rows: each case states the texts by hand and also checks them
// against the row reader itself.
#include "common/row_fields.hpp"

#include <gtest/gtest.h>

#include <map>

#include "common/ir_error.hpp"
#include "common/rows.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::TempDir;
using testing::write_file;

const std::initializer_list<std::string_view> kMerchant = {"merchant", "vendor", "description"};
const std::initializer_list<std::string_view> kAmount = {"amount", "total"};
const std::initializer_list<std::string_view> kDate = {"date", "transaction_date"};
const ColumnChoices kChoices = {kMerchant, kAmount, kDate};

using Texts = std::vector<std::string>;  // merchant, amount, date

struct Read {
  std::vector<Texts> rows;
  std::vector<std::vector<std::string>> names;
  std::uint64_t skipped = 0;
};

RowFieldsVisitor collect(Read& read) {
  return [&read](const RowFields& row) {
    read.rows.push_back({std::string(row.text(0)), std::string(row.text(1)), std::string(row.text(2))});
    read.names.push_back(row.member_names());
  };
}

Read through_rows(const std::filesystem::path& path) {
  Read read;
  for (const json& row : read_rows(path, &read.skipped)) {
    read.rows.push_back({first_field(row, kMerchant), first_field(row, kAmount), first_field(row, kDate)});
    std::vector<std::string> names;
    for (const auto& member : row.items()) names.push_back(member.key());
    read.names.push_back(names);
  }
  return read;
}

struct Case {
  std::string name;
  std::string content;
  std::vector<Texts> rows;
};

// date, description, amount and c3 to c99, one line.
std::string hundred_columns() {
  std::string header = "date,description,amount";
  for (int k = 3; k < 100; ++k) header += ",c" + std::to_string(k);
  return header + "\n";
}

// A header of the most columns the reader takes, its candidates spread far
// apart (two names that reduce alike, a name given twice), and lines of
// many widths, each field k holding "f<k>": each width finds its columns
// anew, without a walk over the header for each.
std::string widest_header_and_lines() {
  std::map<std::size_t, std::string> named = {{2, "Description"}, {3, "date"},           {50, "TOTAL"},
                                              {100, "amount"},    {2000, "Description"}, {3000, "Merchant"},
                                              {4000, "Amount"},   {4095, "Date"}};
  std::string text;
  for (std::size_t k = 0; k < kCsvColumnLimit; ++k) {
    text += (k == 0 ? "" : ",") + (named.contains(k) ? named[k] : "c" + std::to_string(k));
  }
  for (std::size_t width : {1, 3, 4, 51, 101, 2001, 3001, 4001, 4096, 5000}) {
    text += '\n';
    for (std::size_t k = 0; k < width; ++k) text += (k == 0 ? "" : ",") + ("f" + std::to_string(k));
  }
  return text + '\n';
}

const Case kCases[] = {
    {"plain.csv", "Date,Description,Amount\n2024-05-01,Slack,8.75\n", {{"Slack", "8.75", "2024-05-01"}}},
    {"crlf_and_blank_lines.csv",
     "\r\n  \nDate,Description,Amount\r\n\t\r\n2024-05-01,Slack,8.75\r\n\n",
     {{"Slack", "8.75", "2024-05-01"}}},
    {"quoted_comma.csv",
     "Date,Description,Amount\n2024-05-01,\"Acme, Inc\",\"1,234.50\"\n",
     {{"Acme, Inc", "1,234.50", "2024-05-01"}}},
    {"doubled_quotes.csv",
     "date,description,amount\n2024-05-01,\"say \"\"hi\"\"\",1\n",
     {{"say \"hi\"", "1", "2024-05-01"}}},
    {"quotes_inside_a_field.csv",
     "date,description,amount\n2024-05-01,ab\"c,d\"e,1\n",
     {{"abc,de", "1", "2024-05-01"}}},
    {"unclosed_quote.csv",
     "date,description,amount\n2024-05-01,\"open, to the end\n",
     {{"open, to the end", "", "2024-05-01"}}},
    {"quote_at_the_end.csv",
     "date,amount,description\n2024-05-01,2,\"Slack\"\n2024-05-01,2,\"Zo\"om\"\n",
     {{"Slack", "2", "2024-05-01"}, {"Zoom", "2", "2024-05-01"}}},
    {"carriage_returns.csv",
     "date,description,amount\n2024-05-01,Sla\rck,1\n2024-05-01,\"a\rb\",1\r",
     {{"Slack", "1", "2024-05-01"}, {"a\rb", "1", "2024-05-01"}}},
    // short lines leave their last columns out; long ones drop the rest
    {"missing_and_extra_fields.csv",
     "date,description,amount\n2024-05-01\n2024-05-01,Slack\n,\n2024-05-01,Slack,3,x,y\n",
     {{"", "", "2024-05-01"}, {"Slack", "", "2024-05-01"}, {"", "", ""}, {"Slack", "3", "2024-05-01"}}},
    {"trailing_comma.csv", "date,description,amount,\n2024-05-01,Slack,\n", {{"Slack", "", "2024-05-01"}}},
    // the later of two equal names wins, but only from a field the line has
    {"duplicate_names.csv",
     "Amount,Description,Amount,Date\n1,Slack,2,2024-05-01\n1,Slack\n",
     {{"Slack", "2", "2024-05-01"}, {"Slack", "1", ""}}},
    // "Amount" and "amount" both reduce to amount: the first in key order decides
    {"names_that_reduce_alike.csv",
     "amount,Amount,description,date\n5,7,X,2024-05-01\n5\n",
     {{"X", "7", "2024-05-01"}, {"", "5", ""}}},
    // the first candidate present decides, even when empty
    {"empty_first_candidate.csv",
     "date,merchant,description,amount\n2024-05-01,,Slack,8.75\n",
     {{"", "8.75", "2024-05-01"}}},
    // a candidate whose column lies beyond a short line is not present there
    {"candidate_beyond_the_line.csv",
     "date,description,amount,merchant\n2024-05-01,Slack,8\n2024-05-01,Slack,8,Zoom\n",
     {{"Slack", "8", "2024-05-01"}, {"Zoom", "8", "2024-05-01"}}},
    {"column_keys.csv", "Transaction Date,Vendor,TOTAL\n2024-05-01,Slack,4\n", {{"Slack", "4", "2024-05-01"}}},
    // a byte-order mark stays in front of the first name
    {"byte_order_mark.csv",
     "\xEF\xBB\xBF"
     "Date,Description,Amount\n2024-05-01,Slack,8.75\n",
     {{"Slack", "8.75", ""}}},
    // quotes, commas and carriage returns well past a line's first bytes
    {"long_fields.csv",
     "date,description,amount\n2024-05-01,ABCDEFGHIJKLMNOPQ\"RS,TU\"VWXYZ0123456789\rabc,123456789.25\n"
     "2024-05-01,\"0123456789,0123456789\"\"0123456789\",1\n",
     {{"ABCDEFGHIJKLMNOPQRS,TUVWXYZ0123456789abc", "123456789.25", "2024-05-01"},
      {"0123456789,0123456789\"0123456789", "1", "2024-05-01"}}},
    {"widest_header.csv",
     widest_header_and_lines(),
     {{"", "", ""},
      {"f2", "", ""},
      {"f2", "", "f3"},
      {"f2", "f50", "f3"},
      {"f2", "f100", "f3"},
      {"f2000", "f100", "f3"},
      {"f3000", "f100", "f3"},
      {"f3000", "f4000", "f3"},
      {"f3000", "f4000", "f4095"},
      {"f3000", "f4000", "f4095"}}},
    // past the last column a choice reads, fields are only counted: the row
    // still holds every name the line reaches, quotes and all
    {"counted_past_the_columns.csv",
     hundred_columns() + "2024-05-01,Slack,8" + std::string(50, ',') + "\n" +
         "2024-05-01,Slack,8,\"x,y\",\"a\"\"b,c\",z\n" + "2024-05-01,Slack,8,a\rb,c,\"\"\n" +
         "2024-05-01,Slack,8,\"open, to, the end\n" + "2024-05-01,Slack,8" + std::string(200, ',') + "\n" +
         "2024-05-01,Slack,8,\"q\"" + std::string(200, ',') + "\n",
     {{"Slack", "8", "2024-05-01"},
      {"Slack", "8", "2024-05-01"},
      {"Slack", "8", "2024-05-01"},
      {"Slack", "8", "2024-05-01"},
      {"Slack", "8", "2024-05-01"},
      {"Slack", "8", "2024-05-01"}}},
    // a line of a million commas under a small header is its first fields
    {"commas_past_the_header.csv",
     "date,description,amount\n2024-05-01,Slack,8" + std::string(1'000'000, ',') + "\n2024-05-02,Zoom,9\n",
     {{"Slack", "8", "2024-05-01"}, {"Zoom", "9", "2024-05-02"}}},
    {"header_only.csv", "Date,Description,Amount\n", {}},
    {"empty.csv", "", {}},
    {"no_line_end.csv", "date,description,amount\n2024-05-01,Slack,8", {{"Slack", "8", "2024-05-01"}}},
    // JSON Lines: values as text, lines that are no object skipped
    {"rows.jsonl",
     "{\"date\":\"2024-05-01\",\"merchant\":\"Slack\",\"amount\":8.5}\n[1]\nnot json\n\n"
     "{\"vendor\":null,\"description\":\"x\",\"total\":true}\n",
     {{"Slack", "8.5", "2024-05-01"}, {"", "true", ""}}},
    {"capitals.CSV", "date,description,amount\n2024-05-01,Slack,8\n", {}},
    // a line nested deeper than any document the program takes is skipped
    {"deep.jsonl",
     "{\"merchant\":" + std::string(200'000, '[') + std::string(200'000, ']') +
         "}\n{\"merchant\":\"Slack\",\"amount\":[[1]]}\n",
     {{"Slack", "[[1]]", ""}}},
};

TEST(RowFields, GiveWhatFirstFieldGivesOnTheRowsOfTheRowReader) {
  TempDir dir;
  for (const Case& c : kCases) {
    const std::filesystem::path path = dir / c.name;
    write_file(path, c.content);
    const Read expected = through_rows(path);
    EXPECT_EQ(expected.rows, c.rows) << c.name;

    Read from_file;
    for_each_row_fields(path, &from_file.skipped, kChoices, collect(from_file));
    EXPECT_EQ(from_file.rows, c.rows) << c.name;
    EXPECT_EQ(from_file.names, expected.names) << c.name;
    EXPECT_EQ(from_file.skipped, expected.skipped) << c.name;
  }
}

// A first line past the bound is no header: it is refused before any row,
// and its columns are not split off beyond the bound.
TEST(RowFields, AHeaderOfMoreColumnsThanTheLimitIsRefusedBeforeAnyRow) {
  TempDir dir;
  const std::filesystem::path path = dir / "wide.csv";
  write_file(path, "\n" + std::string(4999, ',') + "\n2024-05-01,Slack,8\n");
  bool visited = false;
  try {
    for_each_row_fields(path, nullptr, kChoices, [&](const RowFields&) { visited = true; });
    ADD_FAILURE() << "no refusal";
  } catch (const TooManyColumns& error) {
    EXPECT_EQ(std::string(error.what()),
              path.string() +
                  ": its first line has more than 4,096 columns, so it is not a statement's column names: export the "
                  "statement from your bank again as CSV, with a first line such as Date,Description,Amount.");
  }
  EXPECT_FALSE(visited);
  EXPECT_EQ(TooManyColumns::reason(),
            "Its first line has more than 4,096 columns, so it is not a statement's column names: export the "
            "statement from your bank again as CSV, with a first line such as Date,Description,Amount.");
}

TEST(RowFields, AFileThatCannotBeOpenedThrowsBeforeAnyRow) {
  TempDir dir;
  for (const char* name : {"missing.csv", "missing.jsonl"}) {
    bool visited = false;
    try {
      for_each_row_fields(dir / name, nullptr, kChoices, [&](const RowFields&) { visited = true; });
      ADD_FAILURE() << name;
    } catch (const IrError& error) {
      EXPECT_EQ(std::string(error.what()), (dir / name).string() + ": cannot open") << name;
    }
    EXPECT_FALSE(visited) << name;
  }
}

}  // namespace
}  // namespace trelm
