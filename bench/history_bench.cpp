// Reads a large Chrome-family History the way detection does and prints how
// long it takes: read_history itself, and the bare statement on SQLite's
// default settings for comparison. Usage: history_bench [visits] (1000000).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "detect/history.hpp"
#include "tests/support/history_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// Seconds from 1601 to 1970. The History stores times as microseconds since 1601.
constexpr long long kChromeEpoch = 11644473600LL;
constexpr long long kStart = 1700000000LL;  // visits from here on, one a second

// Any failed statement prints SQLite's message and ends the whole program with status 1.
void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "history_bench: %s\n", message ? message : "failed");
    std::exit(1);
  }
}

// Indexes are made before the rows, so every insert also updates them. URLs number visits/20+1:
// for example, 1,000,000 visits give 50,001 URLs, about twenty visits each, spread over 997 host
// names through i % 997.
void build(const fs::path& file, long long visits) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) std::exit(1);
  exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
  exec(db, std::string(trelm::testing::chrome_visit_tables()));
  exec(db, std::string(trelm::testing::chrome_visit_indexes()));
  long long urls = visits / 20 + 1;
  // The recursive CTE counts from 1 to `urls`, and randomblob makes each URL's session parameter
  // differ.
  exec(db,
       "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(urls) +
           ") INSERT INTO urls (url, title, visit_count, last_visit_time) SELECT "
           "'https://app' || (i % 997) || '.example.com/workspace/' || i || '/page?session=' || hex(randomblob(8)), "
           "'Page ' || i, 20, 0 FROM n; COMMIT;");
  // Visit i comes at kStart + i seconds, written in Chrome microseconds. Its URL id is a random
  // one from 1 to `urls`, and its duration is under 600 s in microseconds.
  exec(db, "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(visits) +
               ") INSERT INTO visits (url, visit_time, from_visit, transition, segment_id, visit_duration, "
               "originator_cache_guid) SELECT 1 + abs(random()) % " +
               std::to_string(urls) + ", (" + std::to_string(kStart + kChromeEpoch) +
               " + i) * 1000000, 0, 805306368, 0, abs(random()) % 600000000, "
               "'' FROM n; COMMIT;");
  sqlite3_close(db);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The statement alone, on a connection with SQLite's defaults or with the
// file mapped into memory as read_history maps it.
double bare_statement(const fs::path& file, bool mapped, long long& rows) {
  // The file is opened in place, without the copy that read_history makes. `rows` counts the steps
  // whose first column is not NULL.
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (mapped) sqlite3_exec(db, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, trelm::kChromeVisitsStatement, -1, &statement, nullptr);
  sqlite3_bind_int64(statement, 1, (kStart + kChromeEpoch) * 1000000);
  // The clock starts after prepare and bind, so only stepping through the rows is timed.
  auto start = std::chrono::steady_clock::now();
  rows = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    if (sqlite3_column_text(statement, 0) != nullptr) ++rows;
  }
  double took = seconds_since(start);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  long long visits = argc > 1 ? std::atoll(argv[1]) : 1000000;
  fs::path folder = fs::temp_directory_path() / ("trelm-history-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(folder);
  fs::path file = folder / "History";
  build(file, visits);
  std::printf("History of %lld visits, %.1f MB\n", visits, static_cast<double>(fs::file_size(file)) / 1e6);

  long long rows = 0;
  // Both runs reuse `rows`, and each one resets it before counting.
  double bare = bare_statement(file, false, rows);
  std::printf("statement with SQLite's defaults: %.2f s for %lld rows\n", bare, rows);
  double mapped = bare_statement(file, true, rows);
  std::printf("statement on the mapped file: %.2f s for %lld rows\n", mapped, rows);

  auto start = std::chrono::steady_clock::now();
  // The window start is in Unix seconds (kStart), the same moment that bare_statement binds in
  // Chrome microseconds.
  trelm::HistoryRead read = trelm::read_history(file, static_cast<double>(kStart));
  double whole = seconds_since(start);
  std::printf("read_history (copy, map, read, remove): %.2f s for %zu visits%s%s\n", whole, read.visits.size(),
              read.error.empty() ? "" : ", error: ", read.error.c_str());

  std::error_code ignored;
  fs::remove_all(folder, ignored);
  // The exit status is 1 only when read_history reported an error.
  return read.error.empty() ? 0 : 1;
}
