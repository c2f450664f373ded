#include "discover/statement_reasons.hpp"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "common/json_depth.hpp"
#include "common/line_reader.hpp"
#include "common/rows.hpp"
#include "discover/amount.hpp"
#include "discover/days.hpp"
#include "discover/statement_columns.hpp"
#include "discover/statement_form.hpp"
#include "discover/statement_sample.hpp"
#include "discover/statement_table.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using namespace statement_sample;

constexpr std::size_t kNamesListed = 5;
constexpr std::size_t kQuoteBytes = 40;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A wanted value, with the words that name it to a person.
struct Wanted {
  std::initializer_list<std::string_view> names;
  Kind kind;
  RowProblem lack;      // a row without it
  const char* words;    // "the date"
  const char* heading;  // the column name that reads as it
};
const Wanted kWanted[] = {
    {kDateColumns, Kind::kDate, RowProblem::kNoDate, "the date", "Date"},
    {kMerchantColumns, Kind::kDescription, RowProblem::kNoDescription, "the description", "Description"},
    {kAmountColumns, Kind::kAmount, RowProblem::kNoAmount, "the amount", "Amount"}};
enum : std::size_t { kWantedDate, kWantedDescription, kWantedAmount, kWantedValues };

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

const char* const kDatesMend = "change the dates to the form YYYY-MM-DD (like 2024-01-31)";
const char* const kAmountsMend = "write the amounts with a point before the cents and no currency sign (like 12.50)";
const char* const kLineBreaksMend = "remove the line breaks from the descriptions";
const char* const kNameLineBreakMend = "remove the line break from that column name";
const char* const kBankExport =
    "download the transactions from your bank as CSV instead (most banks offer \"Export\" or \"Download "
    "transactions\")";
const char* const kSaveAsCsv = "open it in a spreadsheet and save it as CSV, with commas";

// What a reason says: the file's causes in the order they are mended, and
// the mends, which one closing advice gathers.
struct Advice {
  std::vector<std::string> causes;
  std::vector<std::string> edits;  // in a spreadsheet, in this order
  bool text_editor = false;        // a quote mark to delete first, which a spreadsheet would not show
  bool utf8 = false;               // saved as CSV UTF-8
  bool between_columns = false;    // commas between the columns, not another separator
  bool line_ends = false;          // ordinary line ends
  bool no_mark = false;            // without a byte-order mark

  void add(std::string cause, std::string edit = "") {
    causes.push_back(std::move(cause));
    if (!edit.empty()) edits.push_back(std::move(edit));
  }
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

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// A column whose name lost letters to the file's encoding is told by where
// it stands: the person would not find its name as Trelm sees it.
std::string place_of(std::size_t k) {
  static const char* const kPlaces[] = {"first", "second",  "third",  "fourth", "fifth",
                                        "sixth", "seventh", "eighth", "ninth",  "tenth"};
  return k < std::size(kPlaces) ? std::string("the ") + kPlaces[k] + " column" : "column " + std::to_string(k + 1);
}

std::string the_column(const std::vector<Column>& columns, std::size_t k) {
  const std::string name = without_mark(columns[k].name);
  return lost_letters(name) ? place_of(k) : "the column " + in_quotes(name);
}

std::string its_column(const std::vector<Column>& columns, std::size_t k) {
  const std::string name = without_mark(columns[k].name);
  return lost_letters(name) ? "Its " + place_of(k).substr(4) : "Its column " + in_quotes(name);
}

// An example from the file, in brackets; none when it lost letters.
std::string first_example(std::string_view text) {
  return lost_letters(text) ? "" : " (the first is " + in_quotes(text) + ")";
}

// The columns' names in byte order, as a row's members are, then by place
// those whose names lost letters; in brackets after `why`. Empty names
// (a separator at the end of the line) are left out, and so is the list
// when it would name no column.
std::string with_column_list(std::string why, const std::vector<Column>& columns) {
  std::set<std::string> names;
  std::vector<std::string> places;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const std::string name = without_mark(columns[k].name);
    if (lost_letters(name)) {
      places.push_back(place_of(k));
    } else if (!trimmed(name).empty()) {
      names.insert(name);
    }
  }
  if (names.empty()) return why;
  std::vector<std::string> shown;
  for (const std::string& name : names) shown.push_back(in_quotes(name));
  shown.insert(shown.end(), places.begin(), places.end());
  const bool more = shown.size() > kNamesListed;
  shown.resize(std::min(shown.size(), kNamesListed));
  return why + " (" + (more ? "its columns include " : "its columns are ") + listed(shown, " and ") + ")";
}

// The closing advice. A bank's export cannot be changed, but the file can
// be opened in a spreadsheet, mended and saved again.
std::string closing(const Advice& advice, bool csv) {
  if (!csv) {
    std::vector<std::string> steps = advice.edits;
    if (advice.no_mark) steps.emplace_back("save it again without a byte-order mark");
    return listed(steps, steps.size() > 2 ? ", and " : " and ");
  }
  std::vector<std::string> with = {advice.between_columns ? "commas between the columns" : "commas"};
  if (advice.line_ends) with.emplace_back("ordinary line ends (not \"CSV (Macintosh)\")");
  if (advice.no_mark) with.emplace_back("without a byte-order mark (in Excel, as \"CSV (Comma delimited)\")");
  const std::string as = std::string(advice.utf8 ? "CSV UTF-8" : "CSV") + ", with " + listed(with, " and ");
  std::string spreadsheet;
  if (advice.edits.empty()) {
    spreadsheet = "open it in a spreadsheet and save it again as " + as;
  } else {
    spreadsheet = "open it in a spreadsheet";
    for (const std::string& edit : advice.edits) spreadsheet += ", " + edit;
    spreadsheet += ", and save it as " + as;
  }
  if (!advice.text_editor) return spreadsheet;
  const bool more =
      !advice.edits.empty() || advice.utf8 || advice.between_columns || advice.line_ends || advice.no_mark;
  return more ? "open it in a text editor and delete that quote mark, then " + spreadsheet
              : "open it in a text editor, delete that quote mark, and save it";
}

std::string told(const Advice& advice, bool csv) {
  std::string text;
  for (const std::string& cause : advice.causes) text += (text.empty() ? "" : ". ") + cause;
  return text + ": " + closing(advice, csv) + ".";
}

// ---- Files that are no CSV at all ------------------------------------------

std::string other_kind_reason(FileKind kind) {
  switch (kind) {
    case FileKind::kPdf:
      return std::string("It is a PDF, and Trelm reads statements saved as CSV: ") + kBankExport + ".";
    case FileKind::kWorkbook:
      return std::string("It is a spreadsheet workbook (such as .xlsx), and Trelm reads statements saved as CSV: ") +
             kSaveAsCsv + ".";
    case FileKind::kOldWorkbook:
      return std::string("It is an Excel workbook in the old .xls form, and Trelm reads statements saved as CSV: ") +
             kSaveAsCsv + ".";
    case FileKind::kZip:
      return "It is a ZIP archive, and Trelm reads statements saved as CSV: take the statement out of it and upload "
             "that.";
    case FileKind::kOfx:
      return std::string("It is an OFX file (for Money or Quicken), and Trelm reads statements saved as CSV: ") +
             kBankExport + ".";
    case FileKind::kQif:
      return std::string("It is a QIF file (for Quicken), and Trelm reads statements saved as CSV: ") + kBankExport +
             ".";
    case FileKind::kHtml:
      return std::string("It is a web page (HTML), and Trelm reads statements saved as CSV: ") + kBankExport + ", or " +
             kSaveAsCsv + ".";
    case FileKind::kText:
      break;
  }
  return "";
}

// ---- The columns -----------------------------------------------------------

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

// Where the reading takes the value of a column of that name: its last
// place, since a later column of a name wins.
std::size_t place_read(const std::vector<Column>& columns, const std::string& name) {
  std::size_t place = 0;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (columns[k].name == name) place = k;
  }
  return place;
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

// What the table of a file tells of its columns and values, once its
// layout is mended; and whether the row reader reads the file as that table
// already, so that what it gathered from every row can be trusted.
struct View {
  std::vector<Column> columns;
  std::set<std::string> names;
  std::vector<std::vector<std::string>> rows;  // a sample; none for JSON Lines
  std::size_t first_row_line = 0;
  bool intact = true;
  bool csv = true;
};

// Where each wanted value is read once the mends are made; none when not plain.
using Places = std::array<std::optional<std::size_t>, kWantedValues>;

// For values whose column is not plain: rename the one that holds them,
// when some column may; else add one.
std::vector<std::string> mends_of(const std::vector<Column>& columns, const std::vector<bool>& taken,
                                  const std::vector<const Wanted*>& unclear) {
  std::vector<std::string> rename_words;
  std::vector<std::string> headings;
  std::vector<std::string> mends;
  for (const Wanted* wanted : unclear) {
    // A column not read, whose values are of the kind or unclear.
    bool some = false;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const Column& column = columns[k];
      some = some || (!taken[k] && !column.balance && !column.empty &&
                      (column.holds == wanted->kind || column.holds == Kind::kNone));
    }
    if (some) {
      rename_words.emplace_back(wanted->words);
      headings.push_back(std::string("\"") + wanted->heading + "\"");
    } else {
      mends.push_back(std::string("add a column named ") + wanted->heading + " that holds each row's " +
                      (wanted->words + 4));
    }
  }
  if (!rename_words.empty()) {
    mends.insert(mends.begin(),
                 (rename_words.size() == 1 ? "rename the column that holds " : "rename the columns that hold ") +
                     listed(rename_words, " and ") + " to " + listed(headings, " and "));
  }
  return mends;
}

// The rows lack values whose columns they never reach (Date,Description,Amount
// above "2024-01-05").
void add_short_rows(const View& view, const Places& read, std::vector<bool>& lacking, Advice& advice) {
  if (view.rows.empty()) return;
  std::size_t widest = 0;
  for (const std::vector<std::string>& row : view.rows) widest = std::max(widest, row.size());
  std::vector<std::string> words;
  for (std::size_t w = 0; w < kWantedValues; ++w) {
    if (!read[w] || *read[w] < widest) continue;
    lacking[w] = true;
    words.emplace_back(kWanted[w].words);
  }
  if (words.empty()) return;
  const std::size_t fields = view.rows.front().size();
  advice.add("Its rows lack " + listed(words, " and ") + " (row " + std::to_string(view.first_row_line) + " holds " +
                 counted(fields, "field", "fields") + " under " +
                 counted(view.columns.size(), "column name", "column names") + ")",
             "fill in " + listed(words, " and ") + " of each row");
}

// When the reading finds no column for a value: name what to rename, and
// to what, where the values show it plainly. Sets where each value will be
// read; false for a value whose column becomes one of two amounts.
bool add_missing_columns(const View& view, Places& places, Advice& advice) {
  std::vector<const Wanted*> missing;
  std::vector<std::string> words;
  for (const Wanted& wanted : kWanted) {
    if (column_read(view.names, wanted.names) != nullptr) continue;
    missing.push_back(&wanted);
    words.emplace_back(wanted.words);
  }
  if (missing.empty()) return true;
  if (view.csv && view.columns.size() == 1) {
    // One column can't be given three names: the values are not split.
    advice.add(with_column_list("Trelm finds only one column in it", view.columns) +
                   ", and it needs the date, the description and the amount each in a column of its own",
               "put the date, the description and the amount of each charge in columns of their own");
    return false;
  }
  std::string why = with_column_list("Trelm can't tell which column holds " + listed(words, " or "), view.columns);
  bool out_negative = false;
  const AmountPair* pair =
      missing.back()->kind == Kind::kAmount && view.csv ? amount_pair(view.columns, out_negative) : nullptr;
  if (pair != nullptr) why += std::string("; it needs one amount column, not separate ") + pair->columns + " columns";
  if (!view.csv) {
    advice.add(why, "give each line a date, a description and an amount member");
    return true;
  }
  std::vector<bool> taken = columns_read(view.columns, view.names);
  std::vector<std::string> renames;
  std::vector<const Wanted*> unclear;
  for (const Wanted* wanted : missing) {
    if (pair != nullptr && wanted->kind == Kind::kAmount) continue;
    const std::optional<std::size_t> k = column_holding(view.columns, wanted->kind, taken);
    if (!k) {
      unclear.push_back(wanted);
      continue;
    }
    taken[*k] = true;
    places[static_cast<std::size_t>(wanted - kWanted)] = *k;
    renames.push_back(the_column(view.columns, *k) + " to \"" + wanted->heading + "\"");
  }
  advice.causes.push_back(why);
  if (!renames.empty()) advice.edits.push_back("rename " + listed(renames, " and "));
  for (std::string& mend : mends_of(view.columns, taken, unclear)) advice.edits.push_back(std::move(mend));
  if (pair != nullptr) {
    advice.edits.push_back(std::string("add a column named Amount that holds each row's ") + pair->out +
                           (out_negative ? " plus its " : " minus its ") + pair->in);
  }
  return pair == nullptr;
}

bool sample_empty(const View& view, std::size_t k) {
  return std::all_of(view.rows.begin(), view.rows.end(),
                     [k](const std::vector<std::string>& row) { return k >= row.size() || trimmed(row[k]).empty(); });
}

// When the column the reading takes a value from is there but empty in
// every row, while another column may hold that value.
void add_empty_columns(const View& view, const StatementClues& clues, Places& places, std::vector<bool>& lacking,
                       Advice& advice) {
  const std::vector<bool> read = columns_read(view.columns, view.names);
  for (std::size_t w = 0; w < kWantedValues; ++w) {
    const Wanted& wanted = kWanted[w];
    const std::string* name = column_read(view.names, wanted.names);
    if (lacking[w] || name == nullptr) continue;
    const std::size_t k = place_read(view.columns, *name);
    if (view.intact ? clues.filled(wanted.lack) : !sample_empty(view, k)) continue;
    lacking[w] = true;
    std::string why = its_column(view.columns, k) + " is empty in every row";
    const std::optional<std::size_t> other = view.csv ? column_holding(view.columns, wanted.kind, read) : std::nullopt;
    if (!other) {
      advice.add(why, "fill it in");
      continue;
    }
    places[w] = *other;
    lacking[w] = false;
    why += std::string(", and ") + wanted.words + " is in another column (" +
           in_quotes(without_mark(view.columns[*other].name)) + ")";
    // The reading goes on to a later name of its list once the empty column is gone.
    if (is_one_of(column_key(view.columns[*other].name), wanted.names)) {
      advice.add(why, "delete the empty column or fill it");
    } else {
      advice.add(why, "delete the empty column and rename " + the_column(view.columns, *other) + " to \"" +
                          wanted.heading + "\"");
    }
  }
}

// The first value under column k that `reads` refuses.
template <typename Reads>
std::string first_refused(const View& view, std::size_t k, Reads reads) {
  for (const std::vector<std::string>& row : view.rows) {
    if (k < row.size() && !row[k].empty() && !reads(row[k])) return row[k];
  }
  return "";
}

// The first value that `reads` refuses, in the column where the value will
// be read; when that is not plain, in the first column whose values are of
// the kind, which the person is asked to rename.
template <typename Reads>
std::string first_refused_of(const View& view, const std::optional<std::size_t>& place, Kind kind, Reads reads) {
  if (place) return first_refused(view, *place, reads);
  for (std::size_t k = 0; k < view.columns.size(); ++k) {
    if (view.columns[k].holds == kind && !view.columns[k].balance) return first_refused(view, k, reads);
  }
  return "";
}

// Dates and amounts, in the columns the reading will take them from. What
// the reading gathered from every row tells it when it reads the file as it
// is and the column by its name; a sample of the rows tells it otherwise.
void add_values(const View& view, const StatementClues& clues, const Places& places, const Places& read_by_name,
                bool one_amount, const std::vector<bool>& lacking, Advice& advice) {
  const auto is_day = [](std::string_view text) { return parse_day(text) >= 0; };
  const auto is_amount = [](std::string_view text) { return read_charge_amount(text).has_value(); };
  std::string bad_date;
  if (!lacking[kWantedDate]) {
    bad_date = view.intact && places[kWantedDate] && read_by_name[kWantedDate] == places[kWantedDate]
                   ? clues[RowProblem::kBadDate].text
                   : first_refused_of(view, places[kWantedDate], Kind::kDate, is_day);
  }
  if (!bad_date.empty()) advice.add("Its dates are not written as YYYY-MM-DD" + first_example(bad_date), kDatesMend);
  std::string bad_amount;
  if (one_amount && !lacking[kWantedAmount]) {
    bad_amount = view.intact && places[kWantedAmount] && read_by_name[kWantedAmount] == places[kWantedAmount]
                     ? clues[RowProblem::kBadAmount].text
                     : first_refused_of(view, places[kWantedAmount], Kind::kAmount, is_amount);
  }
  if (!bad_amount.empty()) advice.add("Its amounts are not plain numbers" + first_example(bad_amount), kAmountsMend);
}

// Every cause of the columns and values of the view.
void add_column_causes(const View& view, const StatementClues& clues, bool mark_before_names, Advice& advice) {
  Places read;
  for (std::size_t w = 0; w < kWantedValues; ++w) {
    if (const std::string* name = column_read(view.names, kWanted[w].names)) {
      read[w] = place_read(view.columns, *name);
    }
  }
  // A byte-order mark before the first name hides it from the reading.
  if (mark_before_names && !view.columns.empty()) {
    std::set<std::string> marked = view.names;
    marked.erase(view.columns.front().name);
    marked.insert(std::string(kByteOrderMark) + view.columns.front().name);
    std::vector<std::string> hidden;
    for (const Wanted& wanted : kWanted) {
      if (column_read(marked, wanted.names) == nullptr && column_read(view.names, wanted.names) != nullptr) {
        hidden.emplace_back(wanted.words);
      }
    }
    if (!hidden.empty()) {
      advice.add(with_column_list("Trelm can't tell which column holds " + listed(hidden, " or "), view.columns) +
                 ", because an invisible mark (a byte-order mark) stands before the first column's name");
      advice.no_mark = true;
    }
  }
  std::vector<bool> lacking(kWantedValues, false);
  add_short_rows(view, read, lacking, advice);
  Places places = read;
  const bool one_amount = add_missing_columns(view, places, advice);
  add_empty_columns(view, clues, places, lacking, advice);
  add_values(view, clues, places, read, one_amount, lacking, advice);
}

// ---- A CSV file ------------------------------------------------------------

// A carriage return with more after it on its line: the line ends of an
// old Mac file, which the reader does not split at.
bool has_lone_carriage_returns(std::string_view text) {
  TextLines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    const std::size_t cr = line.find('\r');
    if (cr != std::string_view::npos && !is_blank_line(line.substr(cr + 1))) return true;
  }
  return false;
}

std::string with_line_feeds(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) out[i] = '\n';
  }
  return out;
}

const char* const kDataForNames =
    "Trelm reads the first line as the column names, and this one holds data (a date or an amount), so the file "
    "needs a first line such as Date,Description,Amount";
const char* const kNoNamesAboveRows =
    "It has no line of column names above its rows, so the file needs one such as Date,Description,Amount";
const char* const kNamesInsert = "insert a row at the top with those names above their columns";

void add_layout_causes(const Table& table, Encoding encoding, bool lone_carriage_returns, Advice& advice) {
  if (encoding == Encoding::kUtf16) {
    advice.add("It is saved as UTF-16 (as a spreadsheet's \"Unicode text\" is), not as UTF-8");
    advice.utf8 = true;
  } else if (encoding == Encoding::kOther) {
    advice.add("It is not saved as UTF-8, so some of its letters can't be read");
    advice.utf8 = true;
  }
  if (lone_carriage_returns) {
    advice.add("Its lines end with a carriage return alone, so Trelm reads the whole file as one line");
    advice.line_ends = true;
  }
  if (const std::size_t above = table.lines_above()) {
    advice.add("The file has " + counted(above, "line", "lines") + " before its " +
                   (table.names ? "column names" : "rows") + " (on line " + std::to_string(above + 1) + ")",
               above == 1 ? "delete the first line" : "delete the first " + std::to_string(above) + " lines");
  }
  if (!table.names) advice.add(table.lines_above() == 0 ? kDataForNames : kNoNamesAboveRows, kNamesInsert);
  if (table.separator != ',' && encoding != Encoding::kUtf16) {
    advice.add(std::string("Its columns are separated by ") + (table.separator == ';' ? "semicolons" : "tabs") +
               ", not commas");
    advice.between_columns = true;
  }
  if (table.names_open_quote != 0) {
    advice.add(std::string("Its column names") +
               (table.names_open_quote == 1 ? "" : " (on line " + std::to_string(table.names_open_quote) + ")") +
               " open a quote (\") that is never closed, so Trelm reads them as one column");
    advice.text_editor = true;
  }
  if (table.names_line_break) {
    advice.add("A column name holds a line break inside quotes, so Trelm reads the names as two lines",
               kNameLineBreakMend);
  }
  if (table.first_line_break != 0) {
    advice.add("Some descriptions hold line breaks inside quotes (the first is in row " +
                   std::to_string(table.first_line_break) + "), so Trelm reads each such row as two",
               kLineBreaksMend);
  }
}

// A file of JSON objects, one a line, uploaded as a statement: the page
// stores every statement as CSV.
bool holds_json_lines(std::string_view start) {
  TextLines lines(start);
  std::string_view line;
  while (lines.next(line)) {
    if (is_blank_line(line)) continue;
    const std::string_view text = trimmed(line);
    return text.starts_with('{') && json_nesting_depth(text) <= kJsonDepthLimit && json::accept(text);
  }
  return false;
}

std::string why_csv(const StatementClues& clues, std::string_view start, bool whole) {
  if (holds_json_lines(start)) {
    return "It holds JSON, and Trelm reads statements saved as CSV: export the transactions as CSV instead.";
  }
  const Encoding encoding = encoding_of(start);
  std::string text = encoding == Encoding::kUtf16 ? without_utf16_zeros(start) : std::string(start);
  const bool mark = text.starts_with(kByteOrderMark);
  if (mark) text.erase(0, kByteOrderMark.size());
  const bool lone_carriage_returns = has_lone_carriage_returns(text);
  if (lone_carriage_returns) text = with_line_feeds(text);
  const Table table = table_of(text, whole);
  if (table.lines.empty()) return "";
  if (table.names && table.first_row >= table.lines.size() && table.whole &&
      filled_fields(table.lines[*table.names].fields) >= 2) {
    return "It holds only column names and no transactions (the export may be of an empty period).";
  }
  Advice advice;
  add_layout_causes(table, encoding, lone_carriage_returns, advice);
  const bool names_first = table.names && *table.names == 0 && table.lines_above() == 0;
  View view;
  view.rows = table.rows();
  view.first_row_line = table.first_row < table.lines.size() ? table.lines[table.first_row].number : 0;
  // Letters lost to a legacy encoding leave the rows as they are.
  view.intact = encoding != Encoding::kUtf16 && !lone_carriage_returns && names_first && !mark &&
                table.separator == ',' && table.names_open_quote == 0 && !table.names_line_break &&
                table.first_line_break == 0;
  // Columns without rows say nothing of what their rows would hold.
  if (!view.rows.empty() && table.names) {
    const std::vector<std::string>& names = table.lines[*table.names].fields;
    view.columns = columns_of(names, view.rows);
    view.names = std::set<std::string>(names.begin(), names.end());
    add_column_causes(view, clues, mark && names_first, advice);
  } else if (!view.rows.empty()) {
    // Once the names are put above the columns, the dates and amounts are
    // read where they plainly are.
    std::size_t widest = 0;
    for (const std::vector<std::string>& row : view.rows) widest = std::max(widest, row.size());
    view.columns = columns_of(std::vector<std::string>(widest), view.rows);
    const std::vector<bool> none(widest, false);
    Places places;
    places[kWantedDate] = column_holding(view.columns, Kind::kDate, none);
    places[kWantedAmount] = column_holding(view.columns, Kind::kAmount, none);
    add_values(view, clues, places, Places{}, true, std::vector<bool>(kWantedValues, false), advice);
  }
  if (advice.causes.empty()) {
    if (clues.rows == 0) return "";
    advice.add("No row has a date, a description and an amount all filled in",
               "fill in the date, the description and the amount of each charge");
  }
  return told(advice, true);
}

// ---- A JSON Lines file -----------------------------------------------------

std::string why_json_lines(const StatementClues& clues) {
  if (clues.rows == 0) return "";
  View view;
  view.columns = named_columns(clues.columns);
  view.names = clues.columns;
  view.csv = false;
  Advice advice;
  std::vector<std::string> hidden;
  bool mark_explains = false;
  for (const Wanted& wanted : kWanted) {
    if (column_read(clues.columns, wanted.names) != nullptr) continue;
    hidden.emplace_back(wanted.words);
    mark_explains = mark_explains || read_without_mark(clues.columns, wanted.names);
  }
  Places places;
  if (mark_explains) {
    advice.add(with_column_list("Trelm can't tell which column holds " + listed(hidden, " or "), view.columns) +
               ", because an invisible mark (a byte-order mark) stands before the first column's name");
    advice.no_mark = true;
  } else {
    add_missing_columns(view, places, advice);
  }
  for (std::size_t w = 0; w < kWantedValues; ++w) {
    if (const std::string* name = column_read(view.names, kWanted[w].names))
      places[w] = place_read(view.columns, *name);
  }
  std::vector<bool> lacking(kWantedValues, false);
  add_empty_columns(view, clues, places, lacking, advice);
  add_values(view, clues, places, places, true, lacking, advice);
  if (advice.causes.empty()) {
    advice.add("No row has a date, a description and an amount all filled in",
               "fill in the date, the description and the amount of each charge");
  }
  return told(advice, false);
}

// ---- Rows skipped beside charges -------------------------------------------

struct ProblemWords {
  RowProblem problem;
  const char* one;   // "a date not written as YYYY-MM-DD"
  const char* many;  // "dates not written as YYYY-MM-DD"
  const char* mend;
  bool quoted;  // the example's text is shown
};
const ProblemWords kProblemWords[] = {
    {RowProblem::kBadDate, "a date not written as YYYY-MM-DD", "dates not written as YYYY-MM-DD", kDatesMend, true},
    {RowProblem::kBadAmount, "an amount that is not a plain number", "amounts that are not plain numbers", kAmountsMend,
     true},
    {RowProblem::kNoDate, "no date", "no date", "fill in the missing dates", false},
    {RowProblem::kNoDescription, "no description", "no description", "fill in the missing descriptions", false},
    {RowProblem::kNoAmount, "no amount", "no amount", "fill in the missing amounts", false},
};

// The first row of a problem, in brackets: "(row 4: "05/12/2024")", or
// its text alone when the row is not known.
std::string where(const ProblemRows& rows, bool quoted) {
  const std::string text = quoted && !lost_letters(rows.text) ? in_quotes(rows.text) : "";
  if (rows.line == 0) {
    if (text.empty()) return "";
    return " (" + std::string(rows.count == 1 ? "" : "the first is ") + text + ")";
  }
  return " (" + std::string(rows.count == 1 ? "" : "the first in ") + "row " + std::to_string(rows.line) +
         (text.empty() ? "" : ": " + text) + ")";
}

// "2 have dates not written as YYYY-MM-DD (the first in row 4: ...)"; with
// `noun`, "2 rows have ...".
std::string has(const ProblemWords& words, const ProblemRows& rows, bool noun) {
  const bool one = rows.count == 1;
  return std::to_string(rows.count) + (noun ? (one ? " row" : " rows") : "") + (one ? " has " : " have ") +
         (one ? words.one : words.many) + where(rows, words.quoted);
}

}  // namespace

std::string why_no_charges(const StatementClues& clues, std::string_view start, bool whole, bool csv) {
  const FileKind kind = file_kind(start);
  if (kind != FileKind::kText) return other_kind_reason(kind);
  return csv ? why_csv(clues, start, whole) : why_json_lines(clues);
}

std::string why_skipped(const StatementClues& clues, std::uint64_t skipped, bool csv) {
  if (skipped == 0) return "";
  Advice advice;
  const std::string rows_skipped = counted(skipped, "row was skipped", "rows were skipped");
  std::vector<const ProblemWords*> shown;
  for (const ProblemWords& words : kProblemWords) {
    const ProblemRows& rows = clues[words.problem];
    // Past a line break inside quotes, a row's parts are what the break made.
    if (rows.count > 0 && (clues.first_line_break == 0 || (rows.line > 0 && rows.line < clues.first_line_break))) {
      shown.push_back(&words);
    }
  }
  if (clues.names_line_break && clues.first_line_break != 0) {
    advice.add(rows_skipped +
                   " because a column name holds a line break inside quotes, so Trelm reads the names as "
                   "two lines",
               kNameLineBreakMend);
    shown.clear();
  } else if (clues.first_line_break != 0) {
    advice.add(rows_skipped + " because some descriptions hold line breaks inside quotes (the first is in row " +
                   std::to_string(clues.first_line_break) + "), so Trelm reads each such row as two",
               kLineBreaksMend);
    std::vector<std::string> before;
    for (const ProblemWords* words : shown) before.push_back(has(*words, clues[words->problem], true));
    if (!before.empty()) advice.causes.push_back("Before it, " + listed(before, " and "));
  } else if (shown.size() == 1) {
    const ProblemRows& rows = clues[shown.front()->problem];
    advice.causes.push_back(rows_skipped + " because " + (rows.count == 1 ? "it has " : "they have ") +
                            (rows.count == 1 ? shown.front()->one : shown.front()->many) +
                            where(rows, shown.front()->quoted));
  } else if (skipped == 1) {
    // One row with several problems: each, and the row once.
    std::vector<std::string> problems;
    for (const ProblemWords* words : shown) {
      const ProblemRows& rows = clues[words->problem];
      const bool quoted = words->quoted && !lost_letters(rows.text);
      problems.push_back(std::string(words->one) + (quoted ? " (" + in_quotes(rows.text) + ")" : ""));
    }
    const std::size_t line = clues[shown.front()->problem].line;
    advice.causes.push_back(rows_skipped + " because it has " + listed(problems, " and ") +
                            (line > 0 ? " (row " + std::to_string(line) + ")" : ""));
  } else {
    std::vector<std::string> parts;
    for (const ProblemWords* words : shown) parts.push_back(has(*words, clues[words->problem], false));
    advice.causes.push_back(rows_skipped + (parts.empty() ? "" : ": " + listed(parts, " and ")));
  }
  for (const ProblemWords* words : shown) advice.edits.emplace_back(words->mend);
  if (advice.edits.empty()) return advice.causes.front() + ".";
  return told(advice, csv);
}

}  // namespace trelm
