// Times discover over a statement as large as the upload limit allows
// (32 MiB: 300,000 to 400,000 rows) and, for scale, Python's csv.DictReader
// reading the same file (python3 must be on the PATH). Run by hand:
//   discover_bench [catalog.json] [megabytes]
// Without a catalog path it uses the built-in catalog.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "common/inputs.hpp"
#include "detect/catalog.hpp"
#include "discover/discover.hpp"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Parses the catalog file named by the first argument, or the built-in catalog when there is none.
// A path that cannot be opened leaves an empty stream, which json::parse rejects with an
// exception.
json load_catalog(int argc, char** argv) {
  if (argc > 1) {
    std::ifstream in(argv[1]);
    return json::parse(in);
  }
  return json::parse(trelm::catalog_json);
}

// Turns only the ASCII letters a to z into capitals and leaves every other byte as it is, so names
// with accents or digits pass through unchanged.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A card export: ISO dates, a reference in every description, so that few
// descriptions repeat, as in real statements.
std::size_t write_statement(const std::filesystem::path& path, const json& catalog, std::size_t bytes) {
  // A vendor entry without a "vendor" key adds an empty name rather than being skipped.
  std::vector<std::string> vendors;
  for (const json& vendor : catalog["vendors"]) vendors.push_back(vendor.value("vendor", std::string()));
  const char* shops[] = {"CORNER BAKERY", "CITY FUEL STATION", "TESCO STORES",   "UBER *TRIP",    "AMZN MKTP US",
                         "DELI 24",       "PARKING METER",     "THE GREEN CAFE", "HOTEL CENTRAL", "RAIL TICKETS"};
  // The fixed seed makes the same catalog and size always give the same file.
  std::mt19937 random(42);
  std::ofstream out(path, std::ios::binary);
  out << "Transaction Date,Post Date,Transaction ID,Description,Category,Amount,Currency,Balance\n";
  std::size_t written = 0;
  std::size_t rows = 0;
  char line[512];
  // The check comes before each line, so the last line may cross `bytes`: the file ends up to one
  // line over the target, and the header is not counted in `written`.
  while (written < bytes) {
    const int month = 1 + static_cast<int>(random() % 12);
    const int day = 1 + static_cast<int>(random() % 28);
    std::string merchant;
    // About four rows in ten name a catalog vendor with a six-digit reference from 100000 to
    // 999999, so these descriptions rarely repeat. The rest are shop names with a four-digit
    // number.
    if (random() % 10 < 4 && !vendors.empty()) {
      merchant = upper(vendors[random() % vendors.size()]) + "*SUB " + std::to_string(100000 + random() % 900000);
    } else {
      merchant = std::string(shops[random() % std::size(shops)]) + " " + std::to_string(1000 + random() % 9000);
    }
    const double amount = static_cast<double>(random() % 200000) / 100.0;
    // The Balance field holds a comma, as in "12,345.67", so it is quoted and the parser must
    // handle quoted fields. The Transaction ID is the row count, padded to eight digits.
    const int length = std::snprintf(
        line, sizeof line, "2024-%02d-%02d,2024-%02d-%02d,tx_%08zu,%s,Software,%.2f,USD,\"%d,%03d.%02d\"\n", month, day,
        month, day, rows, merchant.c_str(), amount, static_cast<int>(random() % 90 + 1),
        static_cast<int>(random() % 1000), static_cast<int>(random() % 100));
    out.write(line, length);
    written += static_cast<std::size_t>(length);
    ++rows;
  }
  return rows;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Python times its own parse, so that the interpreter's start-up is left out.
double python_parse_seconds(const std::filesystem::path& folder, const std::filesystem::path& statement) {
  const std::filesystem::path script = folder / "parse.py";
  const std::filesystem::path output = folder / "parse.out";
  std::ofstream(script) << "import csv, sys, time\n"
                           "start = time.perf_counter()\n"
                           "with open(sys.argv[1], newline='') as f:\n"
                           "    rows = sum(1 for _ in csv.DictReader(f))\n"
                           "print(time.perf_counter() - start)\n";
  const std::string command =
      "python3 \"" + script.string() + "\" \"" + statement.string() + "\" > \"" + output.string() + "\"";
  // A nonzero exit from the shell, for example when python3 is missing, gives -1.
  if (std::system(command.c_str()) != 0) return -1.0;
  double seconds = -1.0;
  // If the output file cannot be read as a number, `seconds` stays at -1.
  std::ifstream(output) >> seconds;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const json catalog = load_catalog(argc, argv);
  // The size is in MiB and becomes bytes through the shift: 32 gives 33,554,432. An argument that
  // is not a number reads as 0, which leaves the file with only its header and no rows.
  const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 32;
  // The folder has a fixed name, so two runs at the same time would share it. It is removed at the
  // end.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "trelm-discover-bench";
  std::filesystem::create_directories(folder);
  const std::filesystem::path statement = folder / "statement.csv";
  const std::size_t rows = write_statement(statement, catalog, megabytes << 20);
  std::cout << "statement: " << rows << " rows, " << std::filesystem::file_size(statement) << " bytes, "
            << catalog["vendors"].size() << " catalog vendors\n";

  trelm::DiscoverInputs inputs;
  inputs.catalog = catalog;
  inputs.expenses = {statement};
  // The as-of day comes after every 2024 date the statement holds.
  inputs.as_of = "2024-12-31";
  // These start high so that the first run's times replace them.
  double best = 1e9;
  double best_cpu = 1e9;
  for (int run = 0; run < 5; ++run) {
    const Clock::time_point start = Clock::now();
    // std::clock measures the process's CPU time, which can differ from wall time.
    const std::clock_t cpu_start = std::clock();
    const nlohmann::ordered_json document = trelm::discover(inputs);
    best = std::min(best, seconds_since(start));
    best_cpu = std::min(best_cpu, static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC);
    // Only the first run's document is printed. The later runs are for timing only.
    if (run == 0) {
      std::cout << "document: " << document["summary"]["tools"] << " tools, " << document["unknown"].size()
                << " unknown merchants\n";
    }
  }
  std::cout << "discover: " << best << " s wall, " << best_cpu << " s CPU (best of 5)\n";

  double python_best = 1e9;
  // A failed run returns -1, and the minimum keeps it, so a negative figure means python3 did not
  // run.
  for (int run = 0; run < 5; ++run) python_best = std::min(python_best, python_parse_seconds(folder, statement));
  std::cout << "python3 csv.DictReader, the parse alone: " << python_best << " s wall (best of 5)\n";
  std::filesystem::remove_all(folder);
  return 0;
}
