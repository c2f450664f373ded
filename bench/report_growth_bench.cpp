// How the report route grows with the statement: POST /api/report over a
// stored card statement of 4, 16 and 32 MiB (the routes bench's shape: 708,000
// rows with 27,500 distinct descriptions at 32 MiB, scaled), with one tool
// included and no scan, each size in a fresh child process so that its peak
// memory is the report's own. Prints the median time of `rounds` reports,
// the process's peak memory before the first report (the served app and the
// catalog) and after it, and the time per row, which should stay about the
// same from size to size.
//
//   report_growth_bench [rounds=3]
//
// Built with the project, never run by the tests.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bench/bench_support.hpp"

namespace {

using namespace trelm::bench;
using nlohmann::json;

constexpr long long kRowsAt32 = kStatementRowsAt32;
constexpr long long kDescriptionsAt32 = kStatementDescriptionsAt32;

// The routes bench's statement, written line by line to the file so that
// making it costs this process no memory.
void write_statement(const fs::path& file, long long rows, long long descriptions) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  statement_lines(rows, descriptions,
                  [&out](std::string_view line) { out.write(line.data(), static_cast<std::streamsize>(line.size())); });
  if (!out) throw std::runtime_error("cannot write the statement");
}

// One size, in this (child) process: "rows bytes time_ms peak_before_mib peak_after_mib".
int measure(double megabytes, int rounds) {
  const double scale = megabytes / 32;
  const long long rows = static_cast<long long>(static_cast<double>(kRowsAt32) * scale);
  const long long descriptions =
      std::max(300LL, static_cast<long long>(static_cast<double>(kDescriptionsAt32) * scale));
  const fs::path dir = fresh_dir("report-growth");
  const fs::path statement = dir / "data" / "statements" / "card.csv";
  write_statement(statement, rows, descriptions);

  const trelm::AppOptions options = bench_options(dir, dir / "no-history");
  std::vector<double> times;
  double before = 0, after = 0;
  {
    ServedApp served(options);
    httplib::Client& client = served.client();
    httplib::Result added = client.Post("/api/add", R"({"name": "Slack"})", "application/json");
    if (!added || added->status != 200) throw std::runtime_error("cannot add a tool");
    before = peak_mib();
    for (int round = 0; round < rounds; ++round) {
      Clock::time_point start = Clock::now();
      httplib::Result reported = client.Post("/api/report", "{}", "application/json");
      times.push_back(seconds_since(start));
      if (!reported || reported->status != 200) throw std::runtime_error("the report failed");
      // After one report only: later ones may run on other server threads,
      // whose allocator pools then add up in the process's peak.
      if (round == 0) after = peak_mib();
    }
  }
  std::printf("%lld %llu %.2f %.1f %.1f\n", rows, static_cast<unsigned long long>(fs::file_size(statement)),
              median(times) * 1000, before, after);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "--child") return measure(std::atof(argv[2]), std::atoi(argv[3]));
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds <= 0) {
      std::cerr << "usage: report_growth_bench [rounds]\n";
      return 2;
    }
    std::printf("POST /api/report by statement size, median of %d, each size in its own process\n", rounds);
    std::printf("%8s  %9s  %10s  %12s  %14s  %13s\n", "MiB", "rows", "time ms", "us per row", "peak before",
                "peak after");
    for (double megabytes : {4.0, 16.0, 32.0}) {
      std::istringstream line(run_child("--child " + std::to_string(megabytes) + " " + std::to_string(rounds)));
      long long rows = 0;
      unsigned long long bytes = 0;
      double time = 0, before = 0, after = 0;
      if (!(line >> rows >> bytes >> time >> before >> after)) throw std::runtime_error("a child failed");
      std::printf("%8.1f  %9lld  %10.2f  %12.3f  %10.1f MiB  %9.1f MiB\n", static_cast<double>(bytes) / 1048576.0, rows,
                  time, time * 1000 / static_cast<double>(rows), before, after);
    }
  } catch (const std::exception& error) {
    std::cerr << "report_growth_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
