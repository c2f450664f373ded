#include "discover/statement_column_causes.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

#include "common/rows.hpp"
#include "discover/amount.hpp"
#include "discover/days.hpp"
#include "discover/statement_columns.hpp"
#include "discover/statement_form.hpp"

namespace trelm::statement_reasons {
namespace {

using namespace statement_sample;

constexpr std::size_t kNamesListed = 5;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A wanted value, with the words that name it to a person.
struct Wanted {
  std::initializer_list<std::string_view> names;
  Kind kind;
  RowProblem lack;      // a row without it
  const char* words;    // "the date"
  const char* noun;     // "date"
  const char* heading;  // the column name that reads as it
};
const Wanted kWanted[] = {
    {kDateColumns, Kind::kDate, RowProblem::kNoDate, "the date", "date", "Date"},
    {kMerchantColumns, Kind::kDescription, RowProblem::kNoDescription, "the description", "description", "Description"},
    {kAmountColumns, Kind::kAmount, RowProblem::kNoAmount, "the amount", "amount", "Amount"}};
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
      mends.push_back(std::string("add a column named ") + wanted->heading + " that holds each row's " + wanted->noun);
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
// to what, where the values show it plainly, and set where each value will
// be read. False when the amounts are not to be looked at: one column is
// to be made of two, or the file's values are not split into columns.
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
    const std::string other_name = without_mark(view.columns[*other].name);
    why += std::string(", and ") + wanted.words + " is in " +
           (lost_letters(other_name) ? place_of(*other) : "another column (" + in_quotes(other_name) + ")");
    // The reading goes on to a later name of its list once the empty column is gone.
    if (is_one_of(column_key(view.columns[*other].name), wanted.names)) {
      advice.add(why, "delete the empty column or fill it");
    } else {
      // Once the empty column is gone, a place would name another column.
      const std::string renamed = lost_letters(other_name) ? std::string("the column that holds ") + wanted.words
                                                           : the_column(view.columns, *other);
      advice.add(why, "delete the empty column and rename " + renamed + " to \"" + wanted.heading + "\"");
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

}  // namespace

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
  // A first column renamed keeps the mark before its new name unless the
  // file is saved without it.
  if (mark_before_names && std::find(places.begin(), places.end(), std::optional<std::size_t>(0)) != places.end()) {
    advice.no_mark = true;
  }
  add_empty_columns(view, clues, places, lacking, advice);
  add_values(view, clues, places, read, one_amount, lacking, advice);
}

void add_unnamed_causes(const View& view, const StatementClues& clues, Advice& advice) {
  const std::vector<bool> none(view.columns.size(), false);
  Places places;
  places[kWantedDate] = column_holding(view.columns, Kind::kDate, none);
  places[kWantedAmount] = column_holding(view.columns, Kind::kAmount, none);
  add_values(view, clues, places, Places{}, true, std::vector<bool>(kWantedValues, false), advice);
}

void add_member_causes(const View& view, const StatementClues& clues, Advice& advice) {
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
}

}  // namespace trelm::statement_reasons
