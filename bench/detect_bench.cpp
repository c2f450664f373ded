// Times detect over a generated Chrome-family History of many visits and sets
// it beside the sqlite3 command-line tool running the reader's statement on a
// copy of the same file: the floor no reader can beat. Also prints peak memory.
//
//   detect_bench [visits=1000000] [urls=50000] [rounds=3]
//
// Needs the sqlite3 tool on PATH for the floor; built with the project, never
// run by the tests.
#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#define TRELM_HAS_RUSAGE 1
#endif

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

#include "common/inputs.hpp"
#include "detect/catalog.hpp"
#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"
#include "detect/history.hpp"
#include "tests/support/chrome_tables.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 2024-05-31T23:59:59Z, the bench's as-of time; visits fall in the 80 days before.
constexpr long long as_of_unix = 1717199999;
constexpr long long chrome_offset = 11644473600;  // seconds from 1601 to 1970

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

std::vector<std::string> catalog_hosts() {
  nlohmann::json catalog = nlohmann::json::parse(trelm::catalog_json);
  std::vector<std::string> hosts;
  for (const nlohmann::json& vendor : catalog["vendors"]) {
    for (const nlohmann::json& domain : vendor["domains"]) {
      hosts.push_back(domain.get<std::string>());
      hosts.push_back("www." + domain.get<std::string>());
    }
    for (const nlohmann::json& host : vendor.value("app_hosts", nlohmann::json::array())) {
      hosts.push_back(host.get<std::string>());
    }
  }
  return hosts;
}

// A third of the URLs lie on catalog hosts. Visits come as a person makes
// them: runs of a few pages on one site, a few seconds apart, sixteen hours a
// day over the 80 days before the as-of time.
void write_history(const fs::path& file, long long visits, long long urls) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + file.string());
  exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  exec(db, trelm::testing::kChromeVisitTables);
  exec(db, "BEGIN");
  std::mt19937_64 random(20240531);
  const std::vector<std::string> known = catalog_hosts();
  const long long other_hosts = 5000;
  std::vector<std::vector<long long>> urls_of(known.size() + other_hosts);
  sqlite3_stmt* url_insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO urls(id,url,title,visit_count,last_visit_time) VALUES(?1,?2,?3,0,0)", -1,
                     &url_insert, nullptr);
  for (long long id = 1; id <= urls; ++id) {
    std::size_t host_id = id % 3 == 0 ? random() % known.size() : known.size() + random() % other_hosts;
    std::string host = host_id < known.size() ? known[host_id] : "site" + std::to_string(host_id) + ".example-news.org";
    urls_of[host_id].push_back(id);
    std::string url = "https://" + host + "/section/" + std::to_string(random() % 100000) +
                      "/page?id=" + std::to_string(id) + "&ref=history#top";
    sqlite3_bind_int64(url_insert, 1, id);
    sqlite3_bind_text(url_insert, 2, url.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(url_insert, 3, ("Page " + std::to_string(id)).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(url_insert);
    sqlite3_reset(url_insert);
  }
  sqlite3_finalize(url_insert);
  std::vector<std::size_t> hosts_of_url(static_cast<std::size_t>(urls) + 1);
  for (std::size_t h = 0; h < urls_of.size(); ++h) {
    for (long long id : urls_of[h]) hosts_of_url[static_cast<std::size_t>(id)] = h;
  }

  sqlite3_stmt* visit_insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO visits(id,url,visit_time,from_visit,transition,segment_id,visit_duration) "
                     "VALUES(?1,?2,?3,0,805306368,0,?4)",
                     -1, &visit_insert, nullptr);
  const double active = 16 * 3600.0;
  const double step = 80 * active / static_cast<double>(visits);  // mean seconds between visits
  double clock = 0;                                               // active seconds since the first visit
  std::size_t host = 0;
  long long run_left = 0;
  for (long long id = 1; id <= visits; ++id) {
    if (run_left-- <= 0) {
      host = hosts_of_url[1 + random() % static_cast<unsigned long long>(urls)];
      run_left = 1 + static_cast<long long>(random() % 20);
    }
    const std::vector<long long>& pages = urls_of[host];
    long long url = pages[random() % pages.size()];
    clock += step * 2 * static_cast<double>(random() % 1000) / 1000.0;
    double day = std::floor(clock / active);
    double unix_time = static_cast<double>(as_of_unix) - 80 * 86400 + day * 86400 + 7 * 3600 + (clock - day * active);
    long long time = static_cast<long long>((unix_time + chrome_offset) * 1e6);
    long long duration = static_cast<long long>(random() % 120) * 1000000;
    sqlite3_bind_int64(visit_insert, 1, id);
    sqlite3_bind_int64(visit_insert, 2, url);
    sqlite3_bind_int64(visit_insert, 3, time);
    sqlite3_bind_int64(visit_insert, 4, duration);
    sqlite3_step(visit_insert);
    sqlite3_reset(visit_insert);
  }
  sqlite3_finalize(visit_insert);
  exec(db, trelm::testing::kChromeVisitIndexes);
  exec(db, "COMMIT");
  sqlite3_close(db);
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Peak resident memory of this process so far; 0 where the platform has no getrusage.
double peak_mib() {
#ifdef TRELM_HAS_RUSAGE
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
#ifdef __APPLE__
  return static_cast<double>(usage.ru_maxrss) / 1048576.0;  // bytes
#else
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
#endif
#else
  return 0;
#endif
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
