#include "discover/statement_charges.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "common/binary_file.hpp"
#include "common/row_fields.hpp"
#include "common/row_file.hpp"
#include "discover/amount.hpp"
#include "discover/days.hpp"
#include "discover/statement_columns.hpp"
#include "discover/statement_reasons.hpp"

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

// What reading some rows gives: the counts, and the clues to a file without
// charges, gathered until the first charge.
struct Tally {
  StatementReading reading;
  StatementClues clues;
};

// Takes the rows from `for_each_row`.
template <class ForEachRow>
Tally tally_of(ForEachRow for_each_row, const ChargeVisitor& visit) {
  Tally tally;
  StatementReading& reading = tally.reading;
  StatementClues& clues = tally.clues;
  for_each_row(&reading.skipped, kStatementColumns, [&](const RowFields& row) {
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
    if (visit) {
      charge.currency = row.text(kCurrency);
      visit(charge);
    }
  });
  return tally;
}

// Adds the tally of the rows that follow. The clues matter only when no
// part has a charge, and then each part gathered them from all its rows,
// so taking them part after part gives what one reading would.
void add(Tally& tally, Tally&& later) {
  StatementReading& reading = tally.reading;
  reading.rows += later.reading.rows;
  reading.charges += later.reading.charges;
  reading.skipped += later.reading.skipped;
  reading.negative += later.reading.negative;
  reading.positive += later.reading.positive;
  tally.clues.add(std::move(later.clues));
}

// `start` gives the file's first bytes, asked for only when the file has no
// charge: a statement that reads well costs nothing more.
template <class Start>
StatementReading finished(Tally&& tally, bool csv, Start start) {
  StatementReading reading = std::move(tally.reading);
  if (reading.charges == 0) reading.why = why_no_charges(tally.clues, start(), csv, reading.rows);
  return reading;
}

// The first bytes of the file at `path`; none when it cannot be read again.
std::string start_of(const std::filesystem::path& path) {
  std::string start(kStatementStartBytes, '\0');
  const FileHandle file = open_binary_file(path);
  start.resize(file ? std::fread(start.data(), 1, start.size(), file.get()) : 0);
  return start;
}

// Beyond this size an upload's rows are counted on several threads, while
// the body is also being written.
constexpr std::size_t kSplitFrom = 1u << 20;
constexpr std::size_t kMostParts = 4;

}  // namespace

StatementReading read_statement(const std::filesystem::path& path, const ChargeVisitor& visit) {
  return finished(tally_of([&path](std::uint64_t* skipped, const ColumnChoices& choices,
                                   const RowFieldsVisitor& each) { for_each_row_fields(path, skipped, choices, each); },
                           visit),
                  is_csv_file(path), [&path] { return start_of(path); });
}

StatementReading read_statement_content(const std::filesystem::path& name, std::string_view content) {
  const auto start = [content] { return content.substr(0, kStatementStartBytes); };
  const std::size_t parts = std::min<std::size_t>(kMostParts, std::max(1u, std::thread::hardware_concurrency()));
  if (!is_csv_file(name) || content.size() < kSplitFrom || parts == 1) {
    return finished(
        tally_of([&](std::uint64_t* skipped, const ColumnChoices& choices,
                     const RowFieldsVisitor& each) { for_each_row_fields_in(name, content, skipped, choices, each); },
                 nullptr),
        is_csv_file(name), start);
  }
  const std::vector<std::size_t> cuts = line_cuts(content, parts);
  std::vector<std::future<Tally>> counted;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    counted.push_back(std::async(std::launch::async | std::launch::deferred, [&content, &cuts, k] {
      return tally_of(
          [&](std::uint64_t*, const ColumnChoices& choices, const RowFieldsVisitor& each) {
            for_each_csv_row_fields_between(content, cuts[k], cuts[k + 1], choices, each);
          },
          nullptr);
    }));
  }
  Tally tally = counted.front().get();
  for (std::size_t k = 1; k < counted.size(); ++k) add(tally, counted[k].get());
  return finished(std::move(tally), true, start);
}

}  // namespace trelm
