// POST /api/scan against its floor, side by side: a generated Chrome-family
// History (by default 1,000,000 visits over 50,000 URLs, 750,000 of them in
// the 90-day window), scanned through HTTP by the app, and the floor: copy
// the file, then run the reader's statement through SQLite with the file
// mapped, stepping every row and reading every column. Each measure runs in a
// fresh child process, in turn, `rounds` times; the medians are compared, and
// the peak memory of each child is reported (its median).
//
//   scan_bench [visits=1000000] [rounds=5]      one size, ids in time order and shuffled
//   scan_bench growth [rounds=3]                100k, 1M and 4M visits
//   scan_bench --write-inputs DIR               the bench histories, for bench/compare-outputs-scan
//
// Built with the project, never run by the tests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "bench/bench_support.hpp"
#include "common/inputs.hpp"
#include "detect/detect.hpp"
#include "detect/history.hpp"
#include "tests/support/history_fixture.hpp"

namespace {

using namespace trelm::bench;

constexpr long long kUrls = 50000;

struct Measure {
  double seconds = 0;
  double peak_mib = 0;
};

// The floor, in this process: what no reader of the copy can skip.
Measure floor_once(const fs::path& history) {
  const fs::path dir = fresh_dir("scan-floor");
  Clock::time_point start = Clock::now();
  const fs::path copy = dir / "copy.sqlite";
  fs::copy_file(history, copy);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(copy.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot open the copy");
  }
  exec(db, "PRAGMA mmap_size = 1073741824");
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, trelm::kChromeVisitsStatement, -1, &statement, nullptr);
  sqlite3_bind_int64(statement, 1, (kAsOfUnix - kWindowDays * 86400LL + kChromeOffset) * 1000000);
  long long rows = 0;
  long long sum = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* url = sqlite3_column_text(statement, 0);
    sum += sqlite3_column_bytes(statement, 0) + (url != nullptr ? url[0] : 0);
    sum += sqlite3_column_int64(statement, 1) + sqlite3_column_int64(statement, 2);
    ++rows;
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  fs::remove_all(dir);
  const double took = seconds_since(start);
  if (rows == 0 || sum == 0) throw std::runtime_error("the floor read no rows");
  return {took, peak_mib()};
}

// The route, in this process: the app on a fresh data folder, one scan.
Measure route_once(const fs::path& history) {
  const fs::path dir = fresh_dir("scan-route");
  const trelm::AppOptions options = bench_options(dir, history);
  Measure measure;
  {
    ServedApp served(options);
    Clock::time_point start = Clock::now();
    httplib::Result reply = served.client().Post("/api/scan", "{\"apps\": false}", "application/json");
    measure.seconds = seconds_since(start);
    if (!reply || reply->status != 200) throw std::runtime_error("the scan failed");
  }
  measure.peak_mib = peak_mib();
  fs::remove_all(dir);
  return measure;
}

// detect alone, as the route calls it, for where the time goes.
Measure detect_once(const fs::path& history) {
  trelm::DetectInputs inputs;
  inputs.catalog = nlohmann::json::parse(trelm::catalog_json);
  inputs.apps = false;
  inputs.history_files = {history};
  inputs.as_of = kAsOf;
  inputs.window_days = kWindowDays;
  Clock::time_point start = Clock::now();
  nlohmann::ordered_json document = trelm::detect(inputs);
  Measure measure{seconds_since(start), peak_mib()};
  if (document["detected"].empty()) throw std::runtime_error("detect found nothing");
  return measure;
}

// The reader alone, its rows given to a sink that only counts them.
Measure read_once(const fs::path& history) {
  struct Count final : trelm::VisitSink {
    long long rows = 0;
    void visit(double, double, std::string_view) override { ++rows; }
  } count;
  Clock::time_point start = Clock::now();
  trelm::HistoryPass pass = trelm::read_history(history, static_cast<double>(kAsOfUnix - kWindowDays * 86400LL), count);
  Measure measure{seconds_since(start), peak_mib()};
  if (!pass.error.empty() || count.rows == 0) throw std::runtime_error("the reader read nothing");
  return measure;
}

Measure in_child(const std::string& what, const fs::path& history) {
  std::istringstream output(run_child(what + " '" + history.string() + "'"));
  Measure measure;
  if (!(output >> measure.seconds >> measure.peak_mib)) throw std::runtime_error("the child " + what + " failed");
  return measure;
}

struct Row {
  long long visits;
  bool shuffled;
  double route, floor, detect, route_peak, floor_peak;
  // Each round's route against the floor measured just before it: on a
  // loaded machine the load drifts less within a round than across rounds.
  double paired_ratio, lowest_ratio, highest_ratio;
};

Row measure_size(long long visits, int rounds, bool shuffled = false) {
  const fs::path dir = fresh_dir("scan-bench");
  const fs::path history = dir / "Default" / "History";
  fs::create_directories(history.parent_path());
  Clock::time_point start = Clock::now();
  write_history(history, visits, kUrls, 120, shuffled);
  std::fprintf(stderr, "generated %lld visits%s (%.1f MiB) in %.1f s\n", visits, shuffled ? ", ids shuffled" : "",
               static_cast<double>(fs::file_size(history)) / 1048576.0, seconds_since(start));
  std::vector<double> route, floor, detect, route_peak, floor_peak, ratios;
  for (int round = 0; round < rounds; ++round) {
    // Each goes first in every other round, so neither always follows the
    // other's writes.
    Measure f, r;
    if (round % 2 == 0) {
      f = in_child("--floor", history);
      r = in_child("--route", history);
    } else {
      r = in_child("--route", history);
      f = in_child("--floor", history);
    }
    detect.push_back(in_child("--detect", history).seconds);
    floor.push_back(f.seconds);
    floor_peak.push_back(f.peak_mib);
    route.push_back(r.seconds);
    route_peak.push_back(r.peak_mib);
    ratios.push_back(r.seconds / f.seconds);
    std::fprintf(stderr, "  round %d: route %.3f s, floor %.3f s, detect %.3f s\n", round + 1, r.seconds, f.seconds,
                 detect.back());
  }
  fs::remove_all(dir);
  return {visits,
          shuffled,
          median(route),
          median(floor),
          median(detect),
          median(route_peak),
          median(floor_peak),
          median(ratios),
          *std::min_element(ratios.begin(), ratios.end()),
          *std::max_element(ratios.begin(), ratios.end())};
}

void print(const std::vector<Row>& rows, int rounds) {
  std::printf(
      "POST /api/scan against its floor (copy + the statement with mmap, every row and column), "
      "median of %d; ratio: of the medians; per round: the median of each round's ratio\n",
      rounds);
  std::printf("%10s  %8s  %9s  %9s  %6s  %19s  %15s  %15s  %10s\n", "visits", "ids", "route s", "floor s", "ratio",
              "per round (range)", "route peak MiB", "floor peak MiB", "(detect s)");
  for (const Row& row : rows) {
    std::printf("%10lld  %8s  %9.3f  %9.3f  %6.2f  %5.2f (%4.2f-%4.2f)  %15.1f  %15.1f  %10.3f\n", row.visits,
                row.shuffled ? "shuffled" : "in order", row.route, row.floor, row.route / row.floor, row.paired_ratio,
                row.lowest_ratio, row.highest_ratio, row.route_peak, row.floor_peak, row.detect);
  }
}

void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::FILE* out = std::fopen(file.string().c_str(), "w");
  if (out == nullptr) throw std::runtime_error("cannot write " + file.string());
  std::fputs(text.c_str(), out);
  std::fclose(out);
}

// The inputs of bench/compare-outputs-scan, one folder a case: its history
// files, its as-of day in "as-of", and a folder of desktop entries "apps".
// The bench's histories, and the histories the tests scan.
void write_inputs(const fs::path& dir) {
  using trelm::testing::write_chrome_history;
  using trelm::testing::write_firefox_places;
  for (long long visits : {100000LL, 1000000LL}) {
    const fs::path history = dir / ("bench-" + std::to_string(visits)) / "Default" / "History";
    fs::create_directories(history.parent_path());
    write_history(history, visits, kUrls);
  }
  // A history whose window holds only its last tenth, which the time index
  // serves best.
  const fs::path old = dir / "bench-long-ago" / "Default" / "History";
  fs::create_directories(old.parent_path());
  write_history(old, 200000, 20000, 900);
  const fs::path shuffled = dir / "bench-1000000-shuffled" / "Default" / "History";
  fs::create_directories(shuffled.parent_path());
  write_history(shuffled, 1000000, kUrls, 120, true);
  for (const char* name : {"bench-100000", "bench-1000000", "bench-1000000-shuffled", "bench-long-ago"}) {
    write_text(dir / name / "as-of", kAsOf);
  }

  const double june29_noon = 1719662400;  // 2024-06-29T12:00:00Z
  write_chrome_history(dir / "test-end-to-end" / "chrome" / "Default" / "History",
                       {{"https://app.slack.com/client/T1/C2", june29_noon, 600},
                        {"https://app.slack.com/client/T1/C3", june29_noon + 700, 300},
                        {"https://www.hubspot.com/pricing", june29_noon + 60, 20}});
  write_firefox_places(dir / "test-end-to-end" / "firefox" / "p.default" / "places.sqlite",
                       {{"https://github.com/trelm/audit/pull/12", june29_noon + 3600, 0}});
  write_text(dir / "test-end-to-end" / "apps" / "zoom.desktop", "[Desktop Entry]\nType=Application\nName=Zoom\n");

  write_chrome_history(dir / "test-served" / "chrome" / "Default" / "History",
                       {{"https://app.slack.com/client/T1/C2", june29_noon, 600},
                        {"https://app.slack.com/client/T1/C3", june29_noon + 700, 300},
                        {"https://www.hubspot.com/pricing", june29_noon + 60, 20},
                        {"https://github.com/trelm/audit/pull/12", june29_noon + 3600, 90}});
  write_text(dir / "test-served" / "apps" / "zoom.desktop", "[Desktop Entry]\nType=Application\nName=Zoom\n");

  const double noon = 1719748800;  // 2024-06-30T12:00:00Z
  write_chrome_history(dir / "test-scan" / "Chrome" / "Default" / "History",
                       {{"https://app.slack.com/client/T1", noon - 3600, 120},
                        {"https://app.slack.com/client/T1", noon - 3000, 60},
                        {"https://www.hubspot.com/pricing", noon - 7200, 10},
                        {"https://example.org/", noon - 100, 5}});
  write_firefox_places(dir / "test-scan" / "Firefox" / "x.default" / "places.sqlite",
                       {{"https://github.com/trelm/audit", noon - 500, 0}});
  write_text(dir / "test-scan" / "apps" / "zoom.desktop", "[Desktop Entry]\nName=Zoom\n");
  write_text(dir / "test-scan" / "apps" / "editor.desktop", "[Desktop Entry]\nName=Text Editor\n");

  // Visits stored out of time order, with microsecond durations, ties, hosts
  // in capitals and some left in the -wal file: where reading the table and
  // reading by time differ most. In Chrome's layout and in Firefox's.
  std::mt19937_64 random(7);
  const std::vector<std::string> hosts = {"app.slack.com", "APP.Slack.com", "files.slack.com", "slack.com",
                                          "zoom.us",       "github.com",    "www.hubspot.com", "example.org"};
  std::vector<trelm::testing::HistoryVisit> visits, wal;
  for (int i = 0; i < 3000; ++i) {
    double time = noon - 80 * 86400.0 + static_cast<double>(random() % (80 * 86400)) +
                  static_cast<double>(random() % 1000000) / 1e6;
    if (i % 7 == 0 && !visits.empty()) time = visits.back().time;
    double duration = static_cast<double>(random() % 900000000) / 1e6;
    std::string url = "https://" + hosts[random() % hosts.size()] + "/p/" + std::to_string(i);
    (i % 10 == 0 ? wal : visits).push_back({url, time, duration});
  }
  write_chrome_history(dir / "test-out-of-order" / "chrome" / "Default" / "History", visits, wal);
  write_firefox_places(dir / "test-out-of-order" / "firefox" / "q.default" / "places.sqlite", visits, wal);

  // Texts that the stored document writes with escapes or as UTF-8 beyond
  // ASCII: a profile folder and program names with quotes, a backslash, a
  // tab, a control byte and accents. And a program name that is not UTF-8 at
  // all, which fails the scan.
  write_chrome_history(
      dir / "test-texts" / "chrome" /
          "Pr\xc3\xb3"
          "file \"2\"" /
          "History",
      {{"https://app.slack.com/client/T1/C2", june29_noon, 600}, {"https://zoom.us/j/1", june29_noon + 60, 20}});
  write_text(dir / "test-texts" / "apps" / "zoom.desktop",
             "[Desktop Entry]\nName=Zoom Caf\xc3\xa9 \"Beta\"\tfor \xe6\x97\xa5\xe6\x9c\xac\n");
  write_text(dir / "test-texts" / "apps" / "slack.desktop", "[Desktop Entry]\nName=Slack\\Tools \x01\x7f\n");
  write_chrome_history(dir / "test-bad-text" / "chrome" / "Default" / "History",
                       {{"https://app.slack.com/client/T1/C2", june29_noon, 600}});
  write_text(dir / "test-bad-text" / "apps" / "zoom.desktop", "[Desktop Entry]\nName=Zoom \xff\xfe\n");

  for (const char* name :
       {"test-end-to-end", "test-served", "test-scan", "test-out-of-order", "test-texts", "test-bad-text"}) {
    write_text(dir / name / "as-of", "2024-06-30");
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string first = argc > 1 ? argv[1] : "";
    if ((first == "--floor" || first == "--route" || first == "--detect" || first == "--read") && argc > 2) {
      Measure measure = first == "--floor"   ? floor_once(argv[2])
                        : first == "--route" ? route_once(argv[2])
                        : first == "--read"  ? read_once(argv[2])
                                             : detect_once(argv[2]);
      std::printf("%.6f %.1f\n", measure.seconds, measure.peak_mib);
      return 0;
    }
    if (first == "--write-inputs" && argc > 2) {
      write_inputs(argv[2]);
      return 0;
    }
    if (first == "growth") {
      const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
      std::vector<Row> rows;
      for (long long visits : {100000LL, 1000000LL, 4000000LL}) rows.push_back(measure_size(visits, rounds));
      print(rows, rounds);
      return 0;
    }
    const long long visits = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (visits <= 0 || rounds <= 0) {
      std::cerr << "usage: scan_bench [visits] [rounds] | growth [rounds] | --write-inputs DIR\n";
      return 2;
    }
    print({measure_size(visits, rounds), measure_size(visits, rounds, true)}, rounds);
  } catch (const std::exception& error) {
    std::cerr << "scan_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
