// What a statement's first lines and columns hold, as the reasons for a
// file without charges read them: the lines at the file's start, each
// column's name and what the values under it plainly are (dates, amounts,
// descriptions). Read from a sample of the file's start only; used only
// inside discover/. Pure, safe from any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace trelm::statement_sample {

// How much of the file's start the reasons look at: enough for the lines
// above a header and a sample of rows under it.
constexpr std::size_t kStatementStartBytes = 1u << 16;

// What a column holds is judged from this many rows under its name.
constexpr std::size_t kSampleRows = 20;

// What a column's name says it holds, or what its values plainly are.
enum class Kind { kNone, kDate, kDescription, kAmount };

// One column of a CSV file, with what its name says and what its values
// in the first rows plainly are.
struct Column {
  std::string name;
  Kind named = Kind::kNone;
  Kind holds = Kind::kNone;  // kNone when the values are mixed, unclear or all empty
  bool empty = true;         // every value seen is empty
  bool negative = false;     // some value seen is below zero
  bool balance = false;      // a running balance, never an amount to rename
};

// The file's first lines, each with how many lines stand before it.
struct Line {
  std::string_view text;
  std::size_t before = 0;
};

bool contains(std::string_view text, std::string_view word);
bool is_one_of(std::string_view key, std::initializer_list<std::string_view> names);

// The name without the byte-order mark that may stand before a file's first
// column name.
std::string without_mark(std::string_view name);

// What a column's name says it holds: one of the names the reading looks
// for, or a name like them.
Kind named_kind(std::string_view name);

// How many of the kinds date, description and amount the fields name.
std::size_t kinds_named(const std::vector<std::string>& fields);

// Some field is plainly a date or an amount.
bool holds_data(const std::vector<std::string>& fields);

// The first `most` lines of the file's start that are not blank.
std::vector<Line> first_lines(std::string_view start, std::size_t most);

// The columns of the first line, with what the rows under it hold.
std::vector<Column> csv_columns(const std::vector<Line>& lines);

// For a file read as JSON Lines: the names only.
std::vector<Column> named_columns(const std::set<std::string>& names);

}  // namespace trelm::statement_sample
