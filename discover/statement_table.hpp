// The start of a CSV statement as the table a spreadsheet shows of it: the
// separator its columns are split at, the line its column names stand on,
// and its first rows. Where the row reader reads the file otherwise (a
// separator that is no comma, lines above the names, a line break inside
// quotes, a quote never closed), the table is the file as it will be once
// that is mended, so that every later cause is judged on that file. Used
// only inside discover/. Pure, safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelm::statement_sample {

// Below a first line that names columns, the column names are looked for
// this far down: a bank's title, account and period take a few lines.
constexpr std::size_t kLinesAboveNames = 20;

struct TableLine {
  std::vector<std::string> fields;
  std::size_t number = 0;  // the line of the file it starts on, from 1
};

struct Table {
  char separator = ',';
  // The lines that are not blank, those that a line break inside quotes
  // split joined again.
  std::vector<TableLine> lines;
  std::optional<std::size_t> names;  // the line of column names; none when no line holds them
  std::size_t first_row = 0;         // the first line of rows
  // The line whose column names open a quote and never close it; 0 for none.
  std::size_t names_open_quote = 0;
  bool names_line_break = false;  // a column name holds a line break inside quotes
  // The first row whose description holds a line break inside quotes; 0 for none.
  std::size_t first_line_break = 0;
  bool whole = false;  // the text is the whole file

  std::vector<std::vector<std::string>> rows() const;
  // The lines of the file, blank ones too, above the column names (or
  // above the first row when no line holds names).
  std::size_t lines_above() const;
};

// The table of `text`, the file's start as UTF-8 with its lines ending at
// LF; `whole` says it is the whole file.
Table table_of(std::string_view text, bool whole);

// An odd count of double quotes: the line ends inside quotes.
bool ends_inside_quotes(std::string_view line);

}  // namespace trelm::statement_sample
