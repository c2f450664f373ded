#include "discover/statement_charges.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/binary_file.hpp"
#include "common/line_reader.hpp"
#include "common/row_fields.hpp"
#include "common/row_file.hpp"
#include "common/rows.hpp"
#include "discover/amount.hpp"
#include "discover/days.hpp"
#include "discover/statement_columns.hpp"
#include "discover/statement_reasons.hpp"
#include "discover/statement_sample.hpp"
#include "discover/statement_table.hpp"

namespace trelm {
namespace {

// The columns a statement is read by, in this order.
const ColumnChoices kStatementColumns = {kMerchantColumns, kAmountColumns, kDateColumns, kCurrencyColumns};
enum : std::size_t { kMerchant, kAmount, kDate, kCurrency };

// Adds `currency` to the sorted list, which keeps its kCurrenciesKept first
// in byte order. Most statements name one currency on every row, so it is
// looked up before anything is copied.
void note_currency(std::vector<std::string>& currencies, std::string_view currency) {
  if (currency.empty()) return;
  auto at = std::lower_bound(currencies.begin(), currencies.end(), currency);
  if (at != currencies.end() && *at == currency) return;
  if (currencies.size() == kCurrenciesKept && at == currencies.end()) return;
  currencies.emplace(at, currency);
  if (currencies.size() > kCurrenciesKept) currencies.pop_back();
}

// What reading the rows gives: the counts, and the clues to the rows that
// are no charges.
struct Tally {
  StatementReading reading;
  StatementClues clues;
};

void note(ProblemRows& rows, std::uint64_t row, std::string_view text) {
  if (rows.count++ == 0) {
    rows.first = row;
    rows.text = std::string(text);
  }
}

Tally tally_of(const std::filesystem::path& path, const ChargeVisitor& visit) {
  Tally tally;
  StatementReading& reading = tally.reading;
  StatementClues& clues = tally.clues;
  // A JSON Lines row names its own members; a CSV file's are its header's,
  // which the reasons read from the file's first lines, so that a wide
  // header is not walked again for every row.
  const bool csv = is_csv_file(path);
  for_each_row_fields(path, &reading.skipped, kStatementColumns, [&](const RowFields& row) {
    const std::uint64_t index = reading.rows++;
    StatementCharge charge;
    charge.merchant = row.text(kMerchant);
    const std::string_view amount_text = row.text(kAmount);
    const std::string_view date = row.text(kDate);
    charge.day = parse_day(date);
    const std::optional<double> amount = read_charge_amount(amount_text);
    if (charge.merchant.empty() || !amount || charge.day < 0) {
      ++reading.skipped;
      if (date.empty()) {
        note(clues[RowProblem::kNoDate], index, "");
      } else if (charge.day < 0) {
        note(clues[RowProblem::kBadDate], index, date);
      }
      if (charge.merchant.empty()) note(clues[RowProblem::kNoDescription], index, "");
      if (amount_text.empty()) {
        note(clues[RowProblem::kNoAmount], index, "");
      } else if (!amount) {
        note(clues[RowProblem::kBadAmount], index, amount_text);
      }
      if (!csv && reading.charges == 0) {
        for (std::string& name : row.member_names()) clues.columns.insert(std::move(name));
      }
      return;
    }
    charge.amount = *amount;
    ++reading.charges;
    if (charge.amount < 0) ++reading.negative;
    if (charge.amount > 0) ++reading.positive;
    charge.currency = row.text(kCurrency);
    note_currency(reading.currencies, charge.currency);
    if (visit) visit(charge);
  });
  clues.rows = reading.rows;
  return tally;
}

// The file's first lines: its first line that is not blank whole, however
// long, and whole lines after it up to the sample's size.
struct Start {
  std::string text;
  bool whole = false;  // the text is the whole file
};

Start start_of(const std::filesystem::path& path) {
  Start start;
  LineReader lines(path);
  if (!lines.is_open()) return start;
  bool named = false;
  std::string_view line;
  while (lines.next(line)) {
    if (named && start.text.size() + line.size() + 1 > statement_sample::kStatementStartBytes) return start;
    start.text.append(line);
    start.text += '\n';
    named = named || !is_blank_line(line);
  }
  start.whole = true;
  return start;
}

// The file's first bytes, up to the sample's size.
Start first_bytes_of(const std::filesystem::path& path) {
  Start start;
  const FileHandle file = open_binary_file(path);
  if (!file) return start;
  start.text.resize(statement_sample::kStatementStartBytes);
  start.text.resize(std::fread(start.text.data(), 1, start.text.size(), file.get()));
  start.whole = std::feof(file.get()) != 0;
  return start;
}

// Which line each problem's first row is on, and where a description (or a
// column name) first holds a line break inside quotes: a line that ends
// inside quotes, and a line soon after it that closes them. Reads the CSV
// file's lines again.
void number_rows(const std::filesystem::path& path, StatementClues& clues) {
  constexpr std::size_t kLinesInQuotes = 10;
  LineReader lines(path);
  if (!lines.is_open()) return;
  std::uint64_t last = 0;
  for (const ProblemRows& rows : clues.problems) {
    if (rows.count > 0) last = std::max(last, rows.first);
  }
  bool header = false;
  std::uint64_t row = 0;
  std::size_t number = 0;
  std::size_t open = 0;  // a row line that ends inside quotes
  std::string_view line;
  while (lines.next(line)) {
    ++number;
    if (is_blank_line(line)) continue;
    if (clues.first_line_break == 0 && statement_sample::ends_inside_quotes(line)) {
      if (open != 0 && number - open <= kLinesInQuotes) {
        clues.first_line_break = open;
      } else {
        open = number;
        clues.names_line_break = !header;
      }
    }
    if (!header) {
      header = true;
      continue;
    }
    for (ProblemRows& rows : clues.problems) {
      if (rows.count > 0 && rows.first == row) rows.line = number;
    }
    if (row++ >= last && clues.first_line_break != 0) return;
  }
}

}  // namespace

StatementReading read_statement(const std::filesystem::path& path, const ChargeVisitor& visit) {
  Tally tally;
  try {
    tally = tally_of(path, visit);
  } catch (const TooManyColumns&) {
    // Refused before its first row: a statement without rows, and why.
    StatementReading refused;
    refused.why = TooManyColumns::reason();
    return refused;
  }
  StatementReading reading = std::move(tally.reading);
  const bool csv = is_csv_file(path);
  // The file is read again only when some row is no charge: a statement
  // that reads well costs nothing more.
  if (reading.charges == 0) {
    // A JSON Lines file's reasons come from its rows, but for what kind of
    // file it is, which its first bytes tell: its first line may be the
    // whole of a large file.
    const Start start = csv ? start_of(path) : first_bytes_of(path);
    reading.why = why_no_charges(tally.clues, start.text, start.whole, csv);
  } else if (reading.rows > reading.charges) {
    if (csv) number_rows(path, tally.clues);
    reading.why = why_skipped(tally.clues, reading.rows - reading.charges, csv);
  }
  return reading;
}

}  // namespace trelm
