// The routes a person waits on, timed through HTTP against the app in this
// process: GET /api/state with one 32 MiB statement stored (beside `wc -l` of
// the same file), a scan of a History of a million visits, and a whole report
// over that statement, and the audit pipeline of that report alone. Every other click waits on the report, which holds
// the app's lock. Usage: app_bench [visits] (1000000).
#include <httplib.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/app_context.hpp"
#include "app/audit_pipeline.hpp"
#include "bench/bench_support.hpp"
#include "detect/catalog.hpp"
#include "tests/support/history_fixture.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

using trelm::bench::exec;
using trelm::bench::seconds_since;

namespace {

// A Chrome-family History: 50,000 URLs, a third of them on catalog app hosts
// or domains, visited `visits` times over the last 80 days before `now`.
void write_history(const fs::path& file, long long visits, const std::vector<std::string>& hosts, long long now) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) std::exit(1);
  // Journaling and syncing are off, so the load does no extra writes for a file that is deleted at
  // the end.
  exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
  exec(db, std::string(trelm::testing::chrome_visit_tables()).c_str());
  // One transaction covers every insert and is committed only after the indexes are built.
  exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO urls (id, url, last_visit_time) VALUES (?1, ?2, 0)", -1, &insert, nullptr);
  // Every third id goes to a catalog host, chosen round-robin by id. The rest spread over 4,000
  // example.org sites.
  for (int id = 1; id <= 50000; ++id) {
    std::string url = id % 3 == 0
                          ? "https://" + hosts[static_cast<std::size_t>(id) % hosts.size()] + "/p/" + std::to_string(id)
                          : "https://site" + std::to_string(id % 4000) + ".example.org/a/" + std::to_string(id);
    sqlite3_bind_int(insert, 1, id);
    sqlite3_bind_text(insert, 2, url.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // Chrome stores times as microseconds since 1601-01-01. Adding the 11,644,473,600 seconds
  // between that day and the Unix epoch converts the start of the 80-day window.
  const long long first = (now - 80LL * 86400 + 11644473600LL) * 1000000;
  // A recursive CTE makes one row per visit, with visit i placed i steps after the start. The step
  // is the window divided by the count: 1,000,000 visits are 6,912,000 µs, about 6.9 s, apart.
  // Each visit picks a random URL id from 1 to 50000 and a duration under 300 s.
  const std::string insert_visits =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(visits) +
      ") INSERT INTO visits (url, visit_time, visit_duration) SELECT 1 + abs(random()) % 50000, " +
      std::to_string(first) + " + i * " + std::to_string(80LL * 86400 * 1000000 / visits) +
      ", abs(random()) % 300000000 FROM n";
  exec(db, insert_visits.c_str());
  // The indexes are built after the bulk insert, so the rows are not indexed one at a time.
  exec(db, std::string(trelm::testing::chrome_visit_indexes()).c_str());
  exec(db, "COMMIT");
  sqlite3_close(db);
}

// About 32 MiB of card statement: monthly charges of catalog vendors and noise.
std::string statement_text(const std::vector<std::string>& vendors) {
  std::string text = "Date,Description,Amount,Currency\n";
  // A fixed seed gives the same statement on every run.
  std::mt19937 random(7);
  // Stops 200 bytes short of 32 MiB. Each added line fits the 160-byte buffer, so the text stays
  // under 32 MiB.
  while (text.size() < (32u << 20) - 200) {
    int month = 1 + static_cast<int>(random() % 6);
    int day = 1 + static_cast<int>(random() % 28);
    char line[160];
    // One line in four is a vendor subscription and the rest are shop noise. All lines are in USD,
    // dated January to June 2024 with days 1 to 28.
    if (random() % 4 == 0) {
      const std::string& vendor = vendors[random() % vendors.size()];
      std::snprintf(line, sizeof line, "2024-%02d-%02d,%s SUBSCRIPTION,%d.%02d,USD\n", month, day, vendor.c_str(),
                    static_cast<int>(random() % 300), static_cast<int>(random() % 100));
    } else {
      std::snprintf(line, sizeof line, "2024-%02d-%02d,CORNER SHOP %u,%d.%02d,USD\n", month, day,
                    static_cast<unsigned>(random() % 20000), static_cast<int>(random() % 60),
                    static_cast<int>(random() % 100));
    }
    text += line;
  }
  return text;
}

double run_wc(const fs::path& file) {
  auto start = std::chrono::steady_clock::now();
  // The output is discarded and only the elapsed time is kept. A failing command returns -1.
  std::string command = "wc -l '" + file.string() + "' > /dev/null";
  if (std::system(command.c_str()) != 0) return -1;
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const long long visits = argc > 1 ? std::atoll(argv[1]) : 1000000;
  // A random suffix gives each run its own folder under the system temp directory.
  const fs::path dir = fs::temp_directory_path() / ("trelm-app-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(dir / "data");

  const json catalog = json::parse(trelm::catalog_json);
  std::vector<std::string> hosts;
  std::vector<std::string> vendors;
  for (const json& vendor : catalog["vendors"]) {
    vendors.push_back(vendor["vendor"]);
    // A vendor's app hosts are used when it lists them, otherwise its domains.
    for (const json& host : vendor.value("app_hosts", vendor["domains"])) hosts.push_back(host);
  }

  const long long now = 1719792000;  // 2024-07-01
  std::printf("writing a History of %lld visits and a 32 MiB statement...\n", visits);
  try {
    write_history(dir / "History", visits, hosts, now);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "app_bench: %s\n", error.what());
    return 1;
  }
  const std::string statement = statement_text(vendors);

  // The app is given the History file and a fixed as-of date, one day before now.
  const trelm::AppOptions options = trelm::bench::bench_options(dir, dir / "History", "2024-06-30");
  trelm::App app(options);
  trelm::start_app(app);
  std::thread server([&app] { trelm::serve(app); });
  while (!app.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  // Every request carries the page token and a Host header naming the bound port.
  httplib::Client client("127.0.0.1", app.bound_port);
  client.set_default_headers(
      {{"Host", "127.0.0.1:" + std::to_string(app.bound_port)}, {"X-Trelm-Token", app.page_token}});
  // Ten-minute timeouts leave room for the upload and the report over 32 MiB.
  client.set_read_timeout(600);
  client.set_write_timeout(600);

  auto start = std::chrono::steady_clock::now();
  httplib::Result uploaded = client.Post("/api/statement?name=card.csv", statement, "text/csv");
  double upload_s = seconds_since(start);
  if (!uploaded || uploaded->status != 200) {
    std::fprintf(stderr, "app_bench: upload failed\n");
    return 1;
  }

  // Five timings are sorted, so index 2 is the median.
  std::vector<double> state_times;
  for (int i = 0; i < 5; ++i) {
    start = std::chrono::steady_clock::now();
    client.Get("/api/state");
    state_times.push_back(seconds_since(start));
  }
  std::sort(state_times.begin(), state_times.end());
  // wc reads the copy the app stored under data/statements, so both timings cover the same bytes.
  double wc_s = run_wc(dir / "data" / "statements" / "card.csv");

  start = std::chrono::steady_clock::now();
  httplib::Result scanned = client.Post("/api/scan", "{}", "application/json");
  double scan_s = seconds_since(start);
  if (!scanned || scanned->status != 200) {
    std::fprintf(stderr, "app_bench: scan failed\n");
    return 1;
  }
  json view = json::parse(scanned->body);
  // Each found tool is included, so the report covers every one of them.
  for (const json& tool : view["tools"]) {
    client.Post("/api/decide", json({{"vendor", tool["vendor"]}, {"decision", "include"}}).dump(), "application/json");
  }

  start = std::chrono::steady_clock::now();
  httplib::Result reported = client.Post("/api/report", "{}", "application/json");
  double report_s = seconds_since(start);

  // The pipeline alone, without HTTP and the four writes.
  start = std::chrono::steady_clock::now();
  std::size_t made_files = 0;
  {
    // The pipeline runs under the app's mutex, the same lock the report holds.
    std::lock_guard<std::mutex> lock(app.mutex);
    made_files = trelm::make_audit(app.data, app.options.test_as_of).files.size();
  }
  double pipeline_s = seconds_since(start);

  rusage usage{};
  // ru_maxrss is in KiB on Linux, hence the division to get MiB.
  getrusage(RUSAGE_SELF, &usage);
  std::printf("upload of 32 MiB:             %.3f s\n", upload_s);
  std::printf("GET /api/state (median of 5): %.3f s   wc -l of the same file: %.3f s\n", state_times[2], wc_s);
  std::printf("POST /api/scan:               %.3f s   (%zu tools found)\n", scan_s, view["tools"].size());
  std::printf("POST /api/report:             %.3f s   (status %d)\n", report_s, reported ? reported->status : -1);
  std::printf("make_audit alone:             %.3f s   (%zu files)\n", pipeline_s, made_files);
  std::printf("peak memory:                  %.0f MiB\n", usage.ru_maxrss / 1024.0);

  // The server is stopped before its thread is joined, and then the temporary folder is removed.
  app.server->stop();
  server.join();
  fs::remove_all(dir);
  return 0;
}
