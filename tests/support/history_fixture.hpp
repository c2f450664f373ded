// Builders of browser history databases for tests: a Chrome-family "History"
// and a Firefox "places.sqlite", each with every table and column the
// browsers themselves create, holding the visits given. Each call makes its
// own files; safe from several threads on different files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelm::testing {

struct HistoryVisit {
  std::optional<std::string> url;  // std::nullopt stores a null URL
  double time = 0;                 // seconds since 1970-01-01 UTC, kept to the microsecond
  double duration = 0;             // seconds the page was in use; Firefox stores none
};

// Writes `visits` into a new database at `file`. With `wal_visits`, the
// database is in WAL mode and those visits are left only in the "-wal" file
// beside it, as a running browser leaves its latest writes.
void write_chrome_history(const std::filesystem::path& file, const std::vector<HistoryVisit>& visits,
                          const std::vector<HistoryVisit>& wal_visits = {});
void write_firefox_places(const std::filesystem::path& file, const std::vector<HistoryVisit>& visits,
                          const std::vector<HistoryVisit>& wal_visits = {});

// A Chrome-family History of `visits` visits, one a second from `first`
// (seconds since 1970 UTC), over one URL for every twenty visits on a
// thousand hosts, each visit a minute long. SQLite fills the tables itself,
// so a history large enough to take a reader hundreds of milliseconds is
// made in about as long.
void write_large_chrome_history(const std::filesystem::path& file, int visits, double first);

// The urls and visits tables of a Chrome-family History, and their indexes
// apart, so that a bench can fill the tables before it indexes them. From
// tests/support/chrome_history.sql, built in.
std::string_view chrome_visit_tables();
std::string_view chrome_visit_indexes();

// Runs `sql` on the database at `file`, creating it when missing. Parent
// folders are made as needed, here and above. Throws
// std::runtime_error with SQLite's message when a statement fails.
void run_sql(const std::filesystem::path& file, const std::string& sql);

}  // namespace trelm::testing
