// Why a statement gives no charge, or why some of its rows were skipped:
// every cause the file shows, in the order a person mends them in a
// spreadsheet (lines to delete, separators, column names, one amount
// column, dates, amounts), in short plain sentences that end with one
// closing advice (open it in a spreadsheet, change what is named, save it
// as CSV with commas), since a bank's export itself cannot be changed. Each
// cause is judged on the file as it will be once the causes before it are
// mended, so no cause is named that the mends before it take away, and one
// round of edits reads the file. Made from what the reading gathered and
// from the file's first lines; nothing here changes which rows are read.
// Pure, safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace trelm {

// What keeps a row from being a charge; a row may have several.
enum class RowProblem : std::size_t { kBadDate, kBadAmount, kNoDate, kNoDescription, kNoAmount };
constexpr std::size_t kRowProblems = 5;

struct ProblemRows {
  std::uint64_t count = 0;  // the rows with the problem
  std::uint64_t first = 0;  // the first of them, counted from 0 among the rows
  std::string text;         // its date or amount text, for a date or an amount that does not read
  std::size_t line = 0;     // the line of the file that row is on, from 1; 0 when not known
};

// What the reading of a statement gathers from its rows.
struct StatementClues {
  // A JSON Lines file's member names, up to its first charge; a CSV file's
  // names are read from its first lines, once.
  std::set<std::string> columns;
  std::uint64_t rows = 0;
  std::array<ProblemRows, kRowProblems> problems;
  // The line of the first row that ends inside quotes while a later line
  // closes them: a line break inside a quoted description. 0 when none is
  // known.
  std::size_t first_line_break = 0;
  bool names_line_break = false;  // that line holds the column names

  ProblemRows& operator[](RowProblem problem) { return problems[static_cast<std::size_t>(problem)]; }
  const ProblemRows& operator[](RowProblem problem) const { return problems[static_cast<std::size_t>(problem)]; }
  // Some row's value is not empty, given the problem of its lack.
  bool filled(RowProblem lack) const { return rows > (*this)[lack].count; }
};

// Why not one charge was read, or "" when no cause is known (an empty file,
// one line that is no header). `start` is the file's first lines, at least
// its first line that is not blank and at most about
// statement_sample::kStatementStartBytes more; `whole` says they are the
// whole file; `csv` that the file is read as CSV.
std::string why_no_charges(const StatementClues& clues, std::string_view start, bool whole, bool csv);

// Why `skipped` rows were skipped while others read, with the first row of
// each cause; "" when none was.
std::string why_skipped(const StatementClues& clues, std::uint64_t skipped, bool csv);

}  // namespace trelm
