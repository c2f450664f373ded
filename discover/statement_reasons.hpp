// Why a statement gives no charge: the first thing in the file that keeps
// its rows from reading as charges, in one or two plain sentences that end
// with what a person can change in the file (open it in a spreadsheet,
// change one thing, save it as CSV with commas), since a bank's export
// itself cannot be changed. Made only for a file without charges, from what
// its reading gathered and from the file's first lines; nothing here
// changes which rows are read. Pure, safe from any thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace trelm {

// What the reading of a file without charges gathers from its rows.
struct StatementClues {
  std::set<std::string> columns;  // the rows' member names (a CSV's header names)
  std::string first_bad_date;     // the first date text that reads as no day
  std::string first_bad_amount;   // the first amount text that reads as no amount
  bool merchant_filled = false;   // some row's merchant text is not empty
  bool amount_filled = false;
  bool date_filled = false;
};

// The reason, or "" when the file holds no row and none is known (an empty
// file, a header alone). `start` is the file's first bytes, at most
// statement_sample::kStatementStartBytes of them; `csv` says the file is
// read as CSV, `rows` how many rows the reading gave.
std::string why_no_charges(const StatementClues& clues, std::string_view start, bool csv, std::uint64_t rows);

}  // namespace trelm
