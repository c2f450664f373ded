// Reads one card or bank statement into the charges spend discovery can use,
// by the one set of rules both discovery and the page's statement list go
// by: a row is a charge when it names a merchant (or gives a description),
// its date reads as a day and its amount as a plain number of a sensible
// size. When a file gives not one charge, or some of its rows are skipped,
// the reading says why in plain words, with what to change in the file.
// Reads only the file; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trelm {

// One usable row, as written in the file. The texts are valid only during
// the visit.
struct StatementCharge {
  std::string_view merchant;
  std::string_view currency;  // "" when the row names none
  std::int32_t day = -1;
  double amount = 0.0;
};

// The most currencies a reading lists.
inline constexpr std::size_t kCurrenciesKept = 10;

struct StatementReading {
  std::uint64_t rows = 0;      // the rows the row reader reads from the file
  std::uint64_t charges = 0;   // the rows that are usable charges
  std::uint64_t skipped = 0;   // the other rows, and lines the row reader passed over
  std::uint64_t negative = 0;  // charges below zero
  std::uint64_t positive = 0;  // charges above zero
  // The distinct currency texts its charges name, in byte order, at most
  // kCurrenciesKept of them: past one, only that there are several matters.
  std::vector<std::string> currencies;
  // Why not one charge was read (always when charges == 0 and rows > 0; for
  // a file without rows, "" unless a cause is known: its lines end with a
  // carriage return alone, its one line is data, or its first line has more
  // columns than the row reader takes), or, when some rows read and others
  // not, why those were skipped, with the first row of each cause. "" when
  // every row is a charge.
  std::string why;

  // Most bank exports write spending as negative numbers: when a file's
  // negative charges outnumber its positive ones, every amount of it counts
  // with its sign turned. A tie keeps the amounts as written (a negative
  // one is a refund).
  bool writes_spending_negative() const { return negative > positive; }
};

// Called for each charge, in file order.
using ChargeVisitor = std::function<void(const StatementCharge& charge)>;

// Reads the file with the row reader (CSV for a ".csv" name, JSON Lines
// otherwise). Throws IrError "<path>: cannot open" before any visit. A CSV
// file whose first line has more columns than the row reader takes
// (TooManyColumns, common/rows.hpp) reads as a file without rows whose
// `why` is the reader's reason.
StatementReading read_statement(const std::filesystem::path& path, const ChargeVisitor& visit = nullptr);

}  // namespace trelm
