// Times detect over a generated Chrome-family History of many visits and sets
// it beside the sqlite3 command-line tool running the reader's statement on a
// copy of the same file: the floor no reader can beat. Also prints peak memory.
//
//   detect_bench [visits=1000000] [urls=50000] [rounds=3]
//
// Needs the sqlite3 tool on PATH for the floor; built with the project, never
// run by the tests.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "common/inputs.hpp"
#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"
#include "detect/history.hpp"

namespace {

namespace fs = std::filesystem;
using trelm::bench::Clock;
using trelm::bench::peak_mib;
using trelm::bench::seconds_since;

// The bench's as-of time; visits fall in the 80 days before.
constexpr long long as_of_unix = trelm::bench::kAsOfUnix;
constexpr long long chrome_offset = trelm::bench::kChromeOffset;

// A third of the URLs lie on catalog hosts; visits come over the 80 days
// before the as-of time.
void write_history(const fs::path& file, long long visits, long long urls) {
  trelm::bench::write_history(file, visits, urls, 80);
}

// Runs the sqlite3 tool on a fresh copy of the file with the reader's
// statement and the reader's mapping; returns the seconds it took, or a
// negative number when the tool failed.
double floor_seconds(const fs::path& history, const fs::path& dir) {
  const fs::path copy = dir / "copy.sqlite";
  fs::remove(copy);
  fs::copy_file(history, copy);
  const long long since = (as_of_unix - 90LL * 86400 + chrome_offset) * 1000000;
  const fs::path script = dir / "floor.sql";
  std::FILE* out = std::fopen(script.string().c_str(), "w");
  if (out == nullptr) return -1;
  // The tool binds no parameters from a script, so the start goes in as text.
  std::string statement = trelm::kChromeVisitsStatement;
  statement.replace(statement.find("?1"), 2, std::to_string(since));
  std::fprintf(out, ".output /dev/null\nPRAGMA mmap_size = 1073741824;\n%s;\n", statement.c_str());
  std::fclose(out);
  const std::string command = "sqlite3 '" + copy.string() + "' < '" + script.string() + "'";
  Clock::time_point start = Clock::now();
  const int status = std::system(command.c_str());
  const double took = seconds_since(start);
  fs::remove(copy);
  return status == 0 ? took : -1;
}

double best(const std::vector<double>& times) {
  double least = times.at(0);
  for (double t : times) least = std::min(least, t);
  return least;
}

}  // namespace

int main(int argc, char** argv) {
  const long long visits = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const long long urls = argc > 2 ? std::atoll(argv[2]) : 50000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  if (visits <= 0 || urls <= 0 || rounds <= 0) {
    std::cerr << "usage: detect_bench [visits=1000000] [urls=50000] [rounds=3]\n";
    return 2;
  }
  const fs::path dir = fs::temp_directory_path() / ("trelm-detect-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "Default");
  const fs::path history = dir / "Default" / "History";
  int status = 0;
  try {
    Clock::time_point start = Clock::now();
    write_history(history, visits, urls);
    std::printf("generated %lld visits over %lld URLs (%.1f MiB) in %.2f s\n", visits, urls,
                static_cast<double>(fs::file_size(history)) / 1048576.0, seconds_since(start));
    std::printf("peak memory before detect: %.1f MiB\n", peak_mib());

    trelm::DetectInputs inputs;
    inputs.catalog = nlohmann::json::parse(trelm::catalog_json);
    inputs.apps = false;
    inputs.history_files = {history};
    inputs.as_of = "2024-05-31";
    const double window_start = static_cast<double>(as_of_unix - 90LL * 86400);

    // The machine may be busy: each measure is taken `rounds` times, in turn,
    // and the best of each is compared.
    std::vector<double> detect_times, read_times, match_times, floor_times;
    nlohmann::ordered_json document;
    for (int round = 0; round < rounds; ++round) {
      floor_times.push_back(floor_seconds(history, dir));
      start = Clock::now();
      trelm::HistoryRead read = trelm::read_history(history, window_start);
      read_times.push_back(seconds_since(start));
      // What detect adds to the read: matching the visits and building the document.
      start = Clock::now();
      {
        const std::vector<trelm::VendorEntry> entries = trelm::vendor_entries(inputs.catalog);
        trelm::Usage usage;
        trelm::match_visits(entries, trelm::HostIndex(entries), read.visits, "Chrome", static_cast<double>(as_of_unix),
                            usage);
        read = {};
        trelm::detection_document(inputs.catalog, entries, usage, nlohmann::ordered_json::array(),
                                  static_cast<double>(as_of_unix), inputs.window_days);
      }
      match_times.push_back(seconds_since(start));
      start = Clock::now();
      document = trelm::detect(inputs);
      detect_times.push_back(seconds_since(start));
    }

    const nlohmann::ordered_json& source = document["sources"][0];
    std::printf("detect: %.3f s best of %d (%s visits read, %s matched, %s unmatched, %zu vendors, %zu sessions)\n",
                best(detect_times), rounds, source.value("visits_read", nlohmann::ordered_json()).dump().c_str(),
                source.value("matched", nlohmann::ordered_json()).dump().c_str(),
                document["unmatched_visits"].dump().c_str(), document["detected"].size(), document["sessions"].size());
    std::printf("of which read_history: %.3f s, matching and the document: %.3f s (each best of %d)\n",
                best(read_times), best(match_times), rounds);
    if (best(floor_times) > 0) {
      std::printf("sqlite3 tool, same statement on a copy, mmap_size 1 GiB: %.3f s best of %d\n", best(floor_times),
                  rounds);
      std::printf("detect / floor = %.2f\n", best(detect_times) / best(floor_times));
    } else {
      std::printf("sqlite3 floor: not measured (the sqlite3 tool failed or is missing)\n");
    }
    std::printf("peak memory: %.1f MiB\n", peak_mib());
  } catch (const std::exception& error) {
    std::cerr << "detect_bench: " << error.what() << "\n";
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
