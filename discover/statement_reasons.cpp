#include "discover/statement_reasons.hpp"

#include <algorithm>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "common/line_reader.hpp"
#include "common/rows.hpp"
#include "discover/statement_columns.hpp"
#include "discover/statement_sample.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using namespace statement_sample;

constexpr std::size_t kNamesListed = 5;
constexpr std::size_t kQuoteBytes = 40;
// Column names below the first line are looked for this far down: a bank's
// title, account and period take a few lines.
constexpr std::size_t kLinesAfterFirst = 20;

// A wanted value, with the words that name it to a person.
struct Wanted {
  std::initializer_list<std::string_view> names;
  Kind kind;
  const char* words;    // "the date"
  const char* heading;  // the column name that reads as it
};
const Wanted kWanted[] = {{kDateColumns, Kind::kDate, "the date", "Date"},
                          {kMerchantColumns, Kind::kDescription, "the description", "Description"},
                          {kAmountColumns, Kind::kAmount, "the amount", "Amount"}};
enum : std::size_t { kWantedDate, kWantedDescription, kWantedAmount };

// Two columns that a bank writes instead of one amount: money going out and
// money coming in.
struct AmountPair {
  std::string_view out_word;  // in a column key
  std::string_view in_word;
  const char* columns;  // "debit and credit"
  const char* out;      // "debit"
  const char* in;       // "credit"
};
const AmountPair kAmountPairs[] = {
    {"debit", "credit", "debit and credit", "debit", "credit"},
    {"withdrawal", "deposit", "withdrawal and deposit", "withdrawal", "deposit"},
    {"money_out", "money_in", "money in and money out", "money out", "money in"},
    {"paid_out", "paid_in", "paid in and paid out", "paid out", "paid in"},
    {"charge", "payment", "charge and payment", "charge", "payment"},
};

// A text from the file as it may stand in a sentence: short, and UTF-8
// whatever the file's encoding, since the state view must be valid JSON.
std::string in_quotes(std::string_view text) {
  std::string cut(text);
  if (cut.size() > kQuoteBytes) {
    std::size_t end = kQuoteBytes;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut = cut.substr(0, end) + "...";
  }
  // Written as a JSON string: in double quotes, and bytes that are not
  // UTF-8 replaced.
  return json(cut).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string listed(const std::vector<std::string>& items, std::string_view last_joint) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last_joint : ", ";
    text += items[i];
  }
  return text;
}

std::string column_list(const std::set<std::string>& columns) {
  std::vector<std::string> names;
  for (const std::string& column : columns) {
    if (names.size() == kNamesListed) break;
    names.push_back(in_quotes(without_mark(column)));
  }
  return (columns.size() > kNamesListed ? "its columns include " : "its columns are ") + listed(names, " and ");
}

// What a person can do about it: a bank's export cannot be changed, but
// the file can be opened in a spreadsheet, mended and saved again.
std::string advice(bool csv, const std::string& mend) {
  return csv ? "open it in a spreadsheet, " + mend + ", and save it as CSV, with commas." : mend + ".";
}

// The column first_field reads for `names` in a row of these columns (a
// set, so in key order, as a row's members are).
const std::string* column_read(const std::set<std::string>& columns, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    for (const std::string& column : columns) {
      if (column_key(column) == name) return &column;
    }
  }
  return nullptr;
}

// Some column's name is one of `names` once a byte-order mark before it is
// taken off: where column_read finds none, the mark is what hides it.
bool read_without_mark(const std::set<std::string>& columns, std::initializer_list<std::string_view> names) {
  for (const std::string& column : columns) {
    if (is_one_of(column_key(without_mark(column)), names)) return true;
  }
  return false;
}

// The column to give `kind`'s name: the first whose name says it holds that
// kind and whose values plainly are of it, else the only one whose values
// are (and whose name says nothing else). None when it is not plain.
std::optional<std::size_t> column_holding(const std::vector<Column>& columns, Kind kind,
                                          const std::vector<bool>& taken) {
  std::optional<std::size_t> only;
  std::size_t holding = 0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const Column& column = columns[k];
    if (taken[k] || column.balance || column.holds != kind) continue;
    if (column.named == kind) return k;
    if (column.named != Kind::kNone) continue;
    ++holding;
    only = k;
  }
  return holding == 1 ? only : std::nullopt;
}

// The columns of `names` that the reading takes a value from.
std::vector<bool> columns_read(const std::vector<Column>& columns, const std::set<std::string>& names) {
  std::vector<bool> read(columns.size(), false);
  for (const Wanted& wanted : kWanted) {
    const std::string* name = column_read(names, wanted.names);
    for (std::size_t k = 0; name != nullptr && k < columns.size(); ++k) read[k] = read[k] || columns[k].name == *name;
  }
  return read;
}

// The two columns a bank writes instead of one amount, when the file has
// them: names with the two words, and amounts (or nothing) under them.
const AmountPair* amount_pair(const std::vector<Column>& columns, bool& out_negative) {
  auto fits = [](const Column& column, std::string_view word) {
    return column.named != Kind::kDate && contains(column_key(column.name), word) &&
           (column.empty || column.holds == Kind::kAmount);
  };
  for (const AmountPair& pair : kAmountPairs) {
    const Column* out = nullptr;
    bool in = false;
    for (const Column& column : columns) {
      if (out == nullptr && fits(column, pair.out_word)) out = &column;
      in = in || fits(column, pair.in_word);
    }
    if (out != nullptr && in) {
      out_negative = out->negative;
      return &pair;
    }
  }
  return nullptr;
}

std::optional<std::string> separator_cause(const std::set<std::string>& columns) {
  if (columns.size() != 1) return std::nullopt;
  const std::string& header = *columns.begin();
  if (header.find(',') != std::string::npos) return std::nullopt;
  const char* separator = header.find(';') != std::string::npos    ? "semicolons"
                          : header.find('\t') != std::string::npos ? "tabs"
                                                                   : nullptr;
  if (separator == nullptr) return std::nullopt;
  return std::string("Its columns are separated by ") + separator +
         ", not commas: open it in a spreadsheet and save it again as CSV, with commas between the columns.";
}

// A carriage return inside a line, with more after it: the line ends of an
// old Mac file, which the reader does not split at.
bool has_lone_carriage_return(std::string_view line) {
  const std::size_t cr = line.find('\r');
  return cr != std::string_view::npos && !is_blank_line(line.substr(cr + 1));
}

const char* const kLoneCarriageReturns =
    "Its lines end with a carriage return alone, so Trelm reads the whole file as one line: open it in a "
    "spreadsheet and save it again as CSV, with commas and ordinary line ends (not \"CSV (Macintosh)\").";
const char* const kDataForNames =
    "Trelm reads the first line as the column names, and this one holds data (a date or an amount), so the file "
    "needs a first line such as Date,Description,Amount: open it in a spreadsheet, insert a row at the top with "
    "those names above their columns, and save it as CSV, with commas.";

std::string lines_above_cause(std::size_t before, std::size_t line_number) {
  const std::string count = std::to_string(before) + (before == 1 ? " line" : " lines");
  return "The file has " + count + " before its column names (on line " + std::to_string(line_number) +
         "): " + advice(true, before == 1 ? "delete that line" : "delete those " + std::to_string(before) + " lines");
}

// What the file's first lines show before any column is looked at: its
// line ends, its separator, lines above its column names, data where the
// names should be.
std::optional<std::string> layout_cause(const StatementClues& clues, const std::vector<Line>& lines,
                                        std::uint64_t rows) {
  if (lines.empty()) return std::nullopt;
  if (has_lone_carriage_return(lines.front().text)) return kLoneCarriageReturns;
  const std::vector<std::string> first = split_csv_line(lines.front().text);
  if (rows == 0) return holds_data(first) ? std::optional<std::string>(kDataForNames) : std::nullopt;
  if (std::optional<std::string> why = separator_cause(clues.columns)) return why;
  if (kinds_named(first) >= 2) return std::nullopt;
  // A line of names holds no data: a charge whose description happens to
  // hold such words ("UPDATE", "CREDIT") is no header.
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> fields = split_csv_line(lines[k].text);
    if (kinds_named(fields) >= 2 && !holds_data(fields)) return lines_above_cause(lines[k].before, lines[k].before + 1);
  }
  if (holds_data(first)) return kDataForNames;
  return std::nullopt;
}

// When the reading finds no column for a value: name what to rename, and
// to what, where the values show it plainly.
std::optional<std::string> missing_column_cause(const StatementClues& clues, const std::vector<Column>& columns,
                                                bool csv) {
  std::vector<const Wanted*> missing;
  std::vector<std::string> words;
  bool mark_explains = false;
  for (const Wanted& wanted : kWanted) {
    if (column_read(clues.columns, wanted.names) != nullptr) continue;
    missing.push_back(&wanted);
    words.emplace_back(wanted.words);
    mark_explains = mark_explains || read_without_mark(clues.columns, wanted.names);
  }
  if (missing.empty()) return std::nullopt;
  std::string why =
      "Trelm can't tell which column holds " + listed(words, " or ") + " (" + column_list(clues.columns) + ")";
  if (mark_explains) {
    return why + ", because an invisible mark (a byte-order mark) stands before the first column's name: " +
           (csv ? "open it in a spreadsheet and save it again as CSV, with commas and without a byte-order mark (in "
                  "Excel, as \"CSV (Comma delimited)\")."
                : "save it again without a byte-order mark.");
  }
  bool out_negative = false;
  const AmountPair* pair = missing.back()->kind == Kind::kAmount ? amount_pair(columns, out_negative) : nullptr;
  if (pair != nullptr) why += std::string("; it needs one amount column, not separate ") + pair->columns + " columns";
  why += ": ";
  if (!csv) return why + advice(false, "give each line a date, a description and an amount member");

  std::vector<std::string> mends;
  std::vector<bool> taken = columns_read(columns, clues.columns);
  std::vector<std::string> renames;
  bool all_named = true;
  for (const Wanted* wanted : missing) {
    if (pair != nullptr && wanted->kind == Kind::kAmount) continue;
    const std::optional<std::size_t> k = column_holding(columns, wanted->kind, taken);
    if (!k) {
      all_named = false;
      continue;
    }
    taken[*k] = true;
    renames.push_back("the column " + in_quotes(columns[*k].name) + " to \"" + wanted->heading + "\"");
  }
  if (all_named && !renames.empty()) {
    mends.push_back("rename " + listed(renames, " and "));
  } else if (!all_named) {
    mends.emplace_back(pair != nullptr ? "rename the column headings to Date and Description"
                                       : "rename the column headings to Date, Description and Amount");
  }
  if (pair != nullptr) {
    mends.push_back(std::string("add a column named Amount that holds each row's ") + pair->out +
                    (out_negative ? " plus its " : " minus its ") + pair->in);
  }
  return why + advice(true, listed(mends, " and "));
}

// When the column the reading takes a value from is there but empty in
// every row, while another column holds that value.
std::optional<std::string> empty_column_cause(const StatementClues& clues, const std::vector<Column>& columns,
                                              bool csv) {
  const bool filled[] = {clues.date_filled, clues.merchant_filled, clues.amount_filled};
  const std::vector<bool> read = columns_read(columns, clues.columns);
  for (std::size_t w : {kWantedDate, kWantedDescription, kWantedAmount}) {
    if (filled[w]) continue;
    const Wanted& wanted = kWanted[w];
    const std::string* empty = column_read(clues.columns, wanted.names);
    if (empty == nullptr) continue;
    std::string why = "Its column " + in_quotes(without_mark(*empty)) + " is empty in every row";
    const std::optional<std::size_t> other = csv ? column_holding(columns, wanted.kind, read) : std::nullopt;
    if (!other) return why + ": " + advice(csv, "fill it in");
    const std::string& name = columns[*other].name;
    why += std::string(", and ") + wanted.words + " is in another column (" + in_quotes(name) + ")";
    // The reading goes on to a later name of its list once the empty column is gone.
    if (is_one_of(column_key(name), wanted.names))
      return why + ": " + advice(csv, "delete the empty column or fill it");
    return why + ": " +
           advice(csv, "delete the empty column and rename the column " + in_quotes(name) + " to \"" + wanted.heading +
                           "\"");
  }
  return std::nullopt;
}

}  // namespace

std::string why_no_charges(const StatementClues& clues, std::string_view start, bool csv, std::uint64_t rows) {
  const std::vector<Line> lines =
      csv ? first_lines(start, 1 + std::max(kLinesAfterFirst, kSampleRows)) : std::vector<Line>();
  if (csv) {
    if (std::optional<std::string> why = layout_cause(clues, lines, rows)) return *why;
  }
  if (rows == 0) return "";
  const std::vector<Column> columns = csv ? csv_columns(lines) : named_columns(clues.columns);
  if (std::optional<std::string> why = missing_column_cause(clues, columns, csv)) return *why;
  if (std::optional<std::string> why = empty_column_cause(clues, columns, csv)) return *why;
  if (!clues.first_bad_date.empty()) {
    return "Its dates are not written as YYYY-MM-DD (the first is " + in_quotes(clues.first_bad_date) +
           "): " + advice(csv, "change the dates to the form YYYY-MM-DD (like 2024-01-31)");
  }
  if (!clues.first_bad_amount.empty()) {
    return "Its amounts are not plain numbers (the first is " + in_quotes(clues.first_bad_amount) +
           "): " + advice(csv, "write the amounts with a point before the cents and no currency sign (like 12.50)");
  }
  return "No row has a date, a description and an amount all filled in: " +
         advice(csv, "fill in the date, the description and the amount of each charge");
}

}  // namespace trelm
