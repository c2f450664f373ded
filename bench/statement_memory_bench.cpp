// The peak memory of reading one statement (read_statement, as the upload,
// the state view and the report read it), each case in a fresh process of
// its own, against the file's size:
//
//   ordinary     a 30 MB card statement of three columns (the floor)
//   commas       one 30 MB line of commas: a header of 31 million empty names
//   wide row     a header of three names and one data line of 30 MB of commas
//   widest       a header of 4,096 names and 30 MB of lines of every width
//   json members one JSON Lines line of 30 MB: an object of 2.7 million members
//   json array   one JSON Lines line of 30 MB: an array of 15 million numbers
//   two commas   two of "commas" read at once, on two threads
//
// For each: the peak resident memory the reading added, and that divided by
// the bytes read. Goal: within three times the bytes read.
//
//   statement_memory_bench
//
// Built with the project, never run by the tests.
#include <fstream>
#include <iostream>
#include <thread>

#include "bench/bench_support.hpp"
#include "discover/statement_charges.hpp"

namespace {

using namespace trelm::bench;

constexpr std::size_t kBytes = 30'000'000;

void write_case(const std::string& name, const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  if (name == "ordinary") {
    out << "Date,Description,Amount\n";
    std::size_t size = 0;
    for (long long row = 0; size < kBytes; ++row) {
      const std::string line = "2024-0" + std::to_string(1 + row % 5) + "-1" + std::to_string(row % 10) + ",SHOP " +
                               std::to_string(100000 + row % 27500) + " SPRINGFIELD USA," + std::to_string(row % 400) +
                               ".25\n";
      out << line;
      size += line.size();
    }
  } else if (name == "commas") {
    out << std::string(kBytes, ',') << "\n2024-05-01,Slack,8\n";
  } else if (name == "wide row") {
    out << "Date,Description,Amount\n2024-05-01,Slack,8" << std::string(kBytes, ',') << "\n";
  } else if (name == "json members") {
    out << "{";
    for (std::size_t k = 0, size = 1; size < kBytes; ++k) {
      const std::string member = (k == 0 ? "\"m" : ",\"m") + std::to_string(k) + "\":0";
      out << member;
      size += member.size();
    }
    out << "}\n";
  } else if (name == "json array") {
    std::string zeros;
    zeros.reserve(kBytes);
    while (zeros.size() < kBytes) zeros += "0,";
    out << "{\"merchant\":\"Slack\",\"amount\":[" << zeros << "0]}\n";
  } else if (name == "widest") {
    out << "Date,Description,Amount";
    for (int k = 3; k < 4096; ++k) out << ",c" << k;
    out << "\n";
    std::size_t size = 0;
    for (std::size_t width = 3; size < kBytes; width = width == 4096 ? 3 : width + 1) {
      const std::string line = "2024-05-01,Slack,8" + std::string(width - 3, ',') + "\n";
      out << line;
      size += line.size();
    }
  }
}

// In the child: reads the file (twice at once for "two"), prints the peak
// memory before and after.
int read_in_child(const fs::path& file, bool two) {
  const double before = peak_mib();
  std::uint64_t rows = 0;
  if (two) {
    std::thread other([&file] { trelm::read_statement(file); });
    rows = trelm::read_statement(file).rows;
    other.join();
  } else {
    rows = trelm::read_statement(file).rows;
  }
  std::printf("%.1f %.1f %llu\n", before, peak_mib(), static_cast<unsigned long long>(rows));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::string(argv[1]) == "child") return read_in_child(argv[2], std::string(argv[3]) == "two");
    const fs::path dir = fresh_dir("statement-memory-bench");
    struct Case {
      std::string what;
      std::string file;
      bool two;
    };
    const Case cases[] = {{"ordinary", "ordinary", false},         {"commas", "commas", false},
                          {"wide row", "wide row", false},         {"widest", "widest", false},
                          {"json members", "json members", false}, {"json array", "json array", false},
                          {"two commas", "commas", true}};
    std::printf("peak memory of read_statement, each in a process of its own (MiB)\n");
    std::printf("%-12s  %9s  %7s  %10s  %9s  %6s\n", "", "file MiB", "rows", "added MiB", "per byte", "goal");
    for (const Case& c : cases) {
      const fs::path file = dir / (c.file + (c.file.starts_with("json") ? ".jsonl" : ".csv"));
      if (!fs::exists(file)) write_case(c.file, file);
      const double read_mib = static_cast<double>(fs::file_size(file)) * (c.two ? 2 : 1) / 1048576.0;
      std::istringstream out(run_child("child '" + file.string() + "' " + (c.two ? "two" : "one")));
      double before = 0, after = 0;
      unsigned long long rows = 0;
      if (!(out >> before >> after >> rows)) throw std::runtime_error("the child for " + c.what + " printed nothing");
      const double added = after - before;
      std::printf("%-12s  %9.1f  %7llu  %10.1f  %9.2f  %6s\n", c.what.c_str(), read_mib, rows, added, added / read_mib,
                  added <= 3 * read_mib ? "met" : "NOT");
    }
    fs::remove_all(dir);
  } catch (const std::exception& error) {
    std::cerr << "statement_memory_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
