#include "discover/statement_charges.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <initializer_list>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "common/row_fields.hpp"
#include "common/row_file.hpp"
#include "common/rows.hpp"
#include "discover/amount.hpp"
#include "discover/days.hpp"

namespace trelm {
namespace {

using nlohmann::json;

const std::initializer_list<std::string_view> kMerchantColumns = {"merchant", "vendor", "supplier", "payee",
                                                                  "description"};
const std::initializer_list<std::string_view> kAmountColumns = {"amount", "total", "net"};
const std::initializer_list<std::string_view> kDateColumns = {"date", "transaction_date", "posted"};

// From this size on an amount is no card charge but a figure that would
// swamp or break every sum it enters.
constexpr double kAbsurdAmount = 1e15;
constexpr std::size_t kNamesListed = 5;
constexpr std::size_t kQuoteBytes = 40;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kExport = "export a CSV with a date, a description and ";

// The columns a statement is read by, in this order.
const std::initializer_list<std::string_view> kCurrencyColumns = {"currency"};
const ColumnChoices kStatementColumns = {kMerchantColumns, kAmountColumns, kDateColumns, kCurrencyColumns};
enum : std::size_t { kMerchant, kAmount, kDate, kCurrency };

std::optional<double> usable_amount(std::string_view text) {
  const std::optional<double> amount = read_amount(text);
  if (!amount || !std::isfinite(*amount) || std::fabs(*amount) >= kAbsurdAmount) return std::nullopt;
  return amount;
}

// What a file without charges is diagnosed from, gathered only until the
// first charge turns up.
struct Clues {
  std::set<std::string> columns;
  std::string first_bad_date;
  std::string first_bad_amount;
};

std::string without_mark(std::string_view name) {
  return std::string(name.starts_with(kByteOrderMark) ? name.substr(kByteOrderMark.size()) : name);
}

bool has_column(const std::set<std::string>& columns, std::initializer_list<std::string_view> names,
                bool mark_taken_off) {
  for (const std::string& column : columns) {
    const std::string key = column_key(mark_taken_off ? without_mark(column) : column);
    for (std::string_view name : names) {
      if (key == name) return true;
    }
  }
  return false;
}

bool has_column_like(const std::set<std::string>& columns, std::string_view word) {
  for (const std::string& column : columns) {
    if (column_key(column).find(word) != std::string::npos) return true;
  }
  return false;
}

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

std::optional<std::string> separator_cause(const std::set<std::string>& columns) {
  if (columns.size() != 1) return std::nullopt;
  const std::string& header = *columns.begin();
  if (header.find(',') != std::string::npos) return std::nullopt;
  const char* separator = header.find(';') != std::string::npos    ? "semicolons"
                          : header.find('\t') != std::string::npos ? "tabs"
                                                                   : nullptr;
  if (separator == nullptr) return std::nullopt;
  return std::string("Its columns are separated by ") + separator +
         ", not commas: export it as a CSV with commas between the columns, with a date, a description and an amount.";
}

std::optional<std::string> missing_column_cause(const std::set<std::string>& columns) {
  struct Wanted {
    std::initializer_list<std::string_view> names;
    const char* words;
    bool is_amount;
  };
  const Wanted wanted[] = {{kDateColumns, "the date", false},
                           {kMerchantColumns, "the description", false},
                           {kAmountColumns, "the amount", true}};
  std::vector<std::string> missing;
  bool mark_explains = false;
  bool amount_missing = false;
  for (const Wanted& column : wanted) {
    if (has_column(columns, column.names, false)) continue;
    missing.emplace_back(column.words);
    mark_explains = mark_explains || has_column(columns, column.names, true);
    amount_missing = amount_missing || column.is_amount;
  }
  if (missing.empty()) return std::nullopt;
  const bool debit_and_credit =
      amount_missing && has_column_like(columns, "debit") && has_column_like(columns, "credit");
  std::string why =
      "Trelm can't tell which column holds " + listed(missing, " or ") + " (" + column_list(columns) + ")";
  if (mark_explains) why += ", because an invisible mark (a byte-order mark) stands before the first column's name";
  if (debit_and_credit) why += "; it needs one amount column, not separate debit and credit columns";
  why += ": ";
  why += kExport;
  why += debit_and_credit ? "one amount column" : "an amount";
  if (mark_explains) why += ", saved without a byte-order mark";
  return why + ".";
}

std::string why_no_charges(const Clues& clues) {
  if (std::optional<std::string> why = separator_cause(clues.columns)) return *why;
  if (std::optional<std::string> why = missing_column_cause(clues.columns)) return *why;
  if (!clues.first_bad_date.empty()) {
    return "Its dates are not written as YYYY-MM-DD (the first is " + in_quotes(clues.first_bad_date) +
           "): export a CSV with the dates as YYYY-MM-DD, like 2024-01-31.";
  }
  if (!clues.first_bad_amount.empty()) {
    return "Its amounts are not plain numbers (the first is " + in_quotes(clues.first_bad_amount) +
           "): export a CSV with amounts like 12.50, with no currency sign and a point before the cents.";
  }
  return "No row has a date, a description and an amount all filled in: " + std::string(kExport) +
         "an amount on every row.";
}

// What reading some rows gives: the counts, and the clues to a file without
// charges, gathered until the first charge.
struct Tally {
  StatementReading reading;
  Clues clues;
};

// Takes the rows from `for_each_row`.
template <class ForEachRow>
Tally tally_of(ForEachRow for_each_row, const ChargeVisitor& visit) {
  Tally tally;
  StatementReading& reading = tally.reading;
  Clues& clues = tally.clues;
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
  tally.clues.columns.merge(later.clues.columns);
  if (tally.clues.first_bad_date.empty()) tally.clues.first_bad_date = std::move(later.clues.first_bad_date);
  if (tally.clues.first_bad_amount.empty()) tally.clues.first_bad_amount = std::move(later.clues.first_bad_amount);
}

StatementReading finished(Tally&& tally) {
  StatementReading reading = std::move(tally.reading);
  if (reading.rows > 0 && reading.charges == 0) reading.why = why_no_charges(tally.clues);
  return reading;
}

// Beyond this size an upload's rows are counted on several threads, while
// the body is also being written.
constexpr std::size_t kSplitFrom = 1u << 20;
constexpr std::size_t kMostParts = 4;

}  // namespace

StatementReading read_statement(const std::filesystem::path& path, const ChargeVisitor& visit) {
  return finished(tally_of([&path](std::uint64_t* skipped, const ColumnChoices& choices,
                                   const RowFieldsVisitor& each) { for_each_row_fields(path, skipped, choices, each); },
                           visit));
}

StatementReading read_statement_content(const std::filesystem::path& name, std::string_view content) {
  const std::size_t parts = std::min<std::size_t>(kMostParts, std::max(1u, std::thread::hardware_concurrency()));
  if (!is_csv_file(name) || content.size() < kSplitFrom || parts == 1) {
    return finished(
        tally_of([&](std::uint64_t* skipped, const ColumnChoices& choices,
                     const RowFieldsVisitor& each) { for_each_row_fields_in(name, content, skipped, choices, each); },
                 nullptr));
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
  return finished(std::move(tally));
}

}  // namespace trelm
