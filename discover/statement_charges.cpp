#include "discover/statement_charges.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/binary_file.hpp"
#include "common/row_fields.hpp"
#include "common/row_file.hpp"
#include "common/rows.hpp"
#include "discover/amount.hpp"
#include "discover/days.hpp"
#include "discover/statement_columns.hpp"
#include "discover/statement_reasons.hpp"
#include "discover/statement_sample.hpp"

namespace trelm {
namespace {

// From this size on an amount is no card charge but a figure that would
// swamp or break every sum it enters.
constexpr double kAbsurdAmount = 1e15;

std::optional<double> usable_amount(std::string_view text) {
  const std::optional<double> amount = read_amount(text);
  if (!amount || !std::isfinite(*amount) || std::fabs(*amount) >= kAbsurdAmount) return std::nullopt;
  return amount;
}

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

// What reading the rows gives: the counts, and the clues to a file without
// charges, gathered until the first charge.
struct Tally {
  StatementReading reading;
  StatementClues clues;
};

Tally tally_of(const std::filesystem::path& path, const ChargeVisitor& visit) {
  Tally tally;
  StatementReading& reading = tally.reading;
  StatementClues& clues = tally.clues;
  for_each_row_fields(path, &reading.skipped, kStatementColumns, [&](const RowFields& row) {
    ++reading.rows;
    StatementCharge charge;
    charge.merchant = row.text(kMerchant);
    const std::string_view amount_text = row.text(kAmount);
    const std::string_view date = row.text(kDate);
    charge.day = parse_day(date);
    const std::optional<double> amount = usable_amount(amount_text);
    if (charge.merchant.empty() || !amount || charge.day < 0) {
      ++reading.skipped;
      if (reading.charges == 0) {
        for (std::string& name : row.member_names()) clues.columns.insert(std::move(name));
        clues.merchant_filled = clues.merchant_filled || !charge.merchant.empty();
        clues.amount_filled = clues.amount_filled || !amount_text.empty();
        clues.date_filled = clues.date_filled || !date.empty();
        if (clues.first_bad_date.empty() && !date.empty() && charge.day < 0) clues.first_bad_date = date;
        if (clues.first_bad_amount.empty() && !amount_text.empty() && !amount) clues.first_bad_amount = amount_text;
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
  return tally;
}

// The first bytes of the file at `path`; none when it cannot be read again.
std::string start_of(const std::filesystem::path& path) {
  std::string start(statement_sample::kStatementStartBytes, '\0');
  const FileHandle file = open_binary_file(path);
  start.resize(file ? std::fread(start.data(), 1, start.size(), file.get()) : 0);
  return start;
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
  // The file's start is read again only when it has no charge: a statement
  // that reads well costs nothing more.
  if (reading.charges == 0) reading.why = why_no_charges(tally.clues, start_of(path), is_csv_file(path), reading.rows);
  return reading;
}

}  // namespace trelm
