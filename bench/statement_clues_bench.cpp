// Times the reading of a statement whose header is wide against one of the
// same size whose header is narrow, both with many rows skipped before the
// first charge: the clues the reasons are made from are gathered once per
// file, so the wide header costs next to nothing more. Run by hand:
//   statement_clues_bench [extra columns] [megabytes]
// (4,000 extra columns and 2.6 MB by default: a header the reader takes).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "discover/statement_charges.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kCharges = 2000;

// The header, then rows whose dates do not read (skipped, and so looked at
// for the reasons), then the charges, to `bytes` in all.
void write_statement(const std::filesystem::path& path, std::size_t extra_columns, std::size_t bytes) {
  std::string header = "Date,Description,Amount";
  for (std::size_t k = 0; k < extra_columns; ++k) header += ",Extra " + std::to_string(k);
  header += '\n';
  const std::string charge = "2024-05-04,SLACK TECHNOLOGIES,-8.75\n";
  const std::string skipped = "05/04/2024,SLACK TECHNOLOGIES,-8.75\n";
  std::ofstream out(path, std::ios::binary);
  out << header;
  std::size_t written = header.size();
  while (written + kCharges * charge.size() < bytes) {
    out << skipped;
    written += skipped.size();
  }
  for (std::size_t i = 0; i < kCharges; ++i) out << charge;
}

double best_seconds(const std::filesystem::path& path, trelm::StatementReading& reading) {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const Clock::time_point start = Clock::now();
    reading = trelm::read_statement(path);
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t extra_columns = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4000;
  const double megabytes = argc > 2 ? std::strtod(argv[2], nullptr) : 2.6;
  const std::size_t bytes = static_cast<std::size_t>(megabytes * 1e6);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "trelm-statement-clues-bench";
  std::filesystem::create_directories(folder);
  const std::filesystem::path wide = folder / "wide.csv";
  const std::filesystem::path narrow = folder / "narrow.csv";
  write_statement(wide, extra_columns, bytes);
  write_statement(narrow, 0, std::filesystem::file_size(wide));

  trelm::StatementReading wide_reading;
  trelm::StatementReading narrow_reading;
  const double wide_seconds = best_seconds(wide, wide_reading);
  const double narrow_seconds = best_seconds(narrow, narrow_reading);
  std::cout << "wide: " << extra_columns + 3 << " columns, " << std::filesystem::file_size(wide) << " bytes, "
            << wide_reading.rows << " rows, " << wide_reading.charges << " charges: " << wide_seconds << " s\n"
            << "narrow: 3 columns, " << std::filesystem::file_size(narrow) << " bytes, " << narrow_reading.rows
            << " rows, " << narrow_reading.charges << " charges: " << narrow_seconds << " s\n"
            << "wide / narrow: " << wide_seconds / narrow_seconds << " (best of 5 each)\n";
  std::filesystem::remove_all(folder);
  return 0;
}
