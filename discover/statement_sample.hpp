// What a statement's fields and columns plainly hold, as the reasons for a
// file without charges read them: each column's name, and what the values
// under it are (dates, amounts, descriptions) in the forms banks write them.
// Read from a sample of the file's start only; used only inside discover/.
// Pure, safe from any thread.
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

// One column, with what its name says and what its values in the first rows
// plainly are.
struct Column {
  std::string name;
  Kind named = Kind::kNone;
  Kind holds = Kind::kNone;  // kNone when the values are mixed, unclear or all empty
  bool empty = true;         // every value seen is empty
  bool negative = false;     // some value seen is below zero
  bool balance = false;      // a running balance, never an amount to rename
};

bool contains(std::string_view text, std::string_view word);
bool is_one_of(std::string_view key, std::initializer_list<std::string_view> names);
std::string_view trimmed(std::string_view text);

// The name without the byte-order mark that may stand before a file's first
// column name.
std::string without_mark(std::string_view name);

// What a column's name says it holds: one of the names the reading looks
// for, or a name like them.
Kind named_kind(std::string_view name);

// How many of the kinds date, description and amount the fields name.
std::size_t kinds_named(const std::vector<std::string>& fields);

// The whole text is a date in a form banks write, maybe with a time after
// it: 2026-01-31, 31.01.2026, 01/31/2026, 31 Jan 2026, Jan 31, 2026,
// 20260131, 2024-05-04T10:00:00Z.
bool is_bank_date(std::string_view text);

// The whole text is an amount in a form banks write: -8.78, 8,78, 1.234,56,
// (12.00), £9.99, ¥28.16, - $220.00, 12.50 USD, 8.78-, 1,490円.
bool is_bank_amount(std::string_view text);

// What a value plainly is; kNone for a code (EUR, DEB) or a value that is
// none of the kinds.
Kind value_kind(std::string_view text);

// Some field is wholly a date or an amount; a field that merely holds a
// digit ("Address line 1") is neither.
bool holds_data(const std::vector<std::string>& fields);

// One field is wholly a date and another wholly an amount: a statement row.
bool is_statement_row(const std::vector<std::string>& fields);

// The fields that hold more than blanks.
std::size_t filled_fields(const std::vector<std::string>& fields);

// The fields of a line split at `separator`, by the row reader's quoting
// rules (split_csv_line's, for a comma).
std::vector<std::string> split_fields(std::string_view line, char separator);

// The columns of these names, with what the values under them in the first
// kSampleRows rows plainly are.
std::vector<Column> columns_of(const std::vector<std::string>& names,
                               const std::vector<std::vector<std::string>>& rows);

// For a file read as JSON Lines: the names only.
std::vector<Column> named_columns(const std::set<std::string>& names);

}  // namespace trelm::statement_sample
