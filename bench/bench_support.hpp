// What the route benchmarks share: the clock, the median, the peak memory of
// a process, running this program again as a child (so that each measure of
// peak memory starts from a fresh process), a served app to send requests to,
// and the generated Chrome-family History. Everything generated comes from
// fixed seeds, so two runs, and two builds, see the same bytes.
#pragma once

#include <httplib.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_context.hpp"
#include "detect/catalog.hpp"
#include "tests/support/history_fixture.hpp"

namespace trelm::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The as-of day of every bench, and its last second: 2024-05-31T23:59:59Z.
inline constexpr const char* kAsOf = "2024-05-31";
inline constexpr long long kAsOfUnix = 1717199999;
inline constexpr long long kChromeOffset = 11644473600;  // seconds from 1601 to 1970
inline constexpr int kWindowDays = 90;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Peak resident memory of this process so far, in MiB (file pages mapped by
// SQLite included, as the system counts them).
inline double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Runs this program again with `arguments` and returns what it printed.
inline std::string run_child(const std::string& arguments) {
  const std::string command = fs::read_symlink("/proc/self/exe").string() + " " + arguments;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) output += buffer;
  return output;
}

// The options every bench starts the app with: its data folder and an empty
// folder of installed programs under `dir`, one history, no usage data, and
// a fixed as-of day.
inline trelm::AppOptions bench_options(const fs::path& dir, const fs::path& history, const std::string& as_of = kAsOf) {
  trelm::AppOptions options;
  options.data_dir = dir / "data";
  options.open_browser = false;
  options.telemetry = "off";
  options.test_history = {history};
  options.test_apps_dirs = {dir / "no-apps"};
  options.test_as_of = as_of;
  return options;
}

inline fs::path fresh_dir(const std::string& what) {
  fs::path dir = fs::temp_directory_path() / ("trelm-" + what + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  return dir;
}

// The app on a data folder of its own, served on a thread of this process,
// and a client whose requests pass its gate.
class ServedApp {
 public:
  explicit ServedApp(trelm::AppOptions options) : app_(std::move(options)) {
    trelm::start_app(app_);
    server_ = std::thread([this] { trelm::serve(app_); });
    while (!app_.server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client_ = std::make_unique<httplib::Client>("127.0.0.1", app_.bound_port);
    client_->set_default_headers(
        {{"Host", "127.0.0.1:" + std::to_string(app_.bound_port)}, {"X-Trelm-Token", app_.page_token}});
    client_->set_read_timeout(600);
    client_->set_write_timeout(600);
  }
  ~ServedApp() {
    app_.server->stop();
    server_.join();
  }
  ServedApp(const ServedApp&) = delete;
  ServedApp& operator=(const ServedApp&) = delete;

  httplib::Client& client() { return *client_; }
  trelm::App& app() { return app_; }

 private:
  trelm::App app_;
  std::thread server_;
  std::unique_ptr<httplib::Client> client_;
};

inline void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

inline std::vector<std::string> catalog_hosts() {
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

// A Chrome-family History of `visits` visits over `urls` URLs, a third of
// them on catalog hosts. Visits come as a person makes them, one after the
// other in id order: runs of a few pages on one site, a few seconds apart,
// sixteen hours a day, over the `days` days before the as-of time; with 120
// days, three quarters of them fall in the 90-day window. With
// `shuffled_ids`, the same visits are numbered in a random order, as in a
// profile that gathers visits from several synced devices: the table's order
// is then not the time order.
inline void write_history(const fs::path& file, long long visits, long long urls, int days = 120,
                          bool shuffled_ids = false) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + file.string());
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> close(db, sqlite3_close);
  exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  exec(db, std::string(trelm::testing::chrome_visit_tables()).c_str());
  exec(db, "BEGIN");
  std::mt19937_64 random(20240531);
  const std::vector<std::string> known = catalog_hosts();
  const long long other_hosts = 5000;
  std::vector<std::vector<long long>> urls_of(known.size() + static_cast<std::size_t>(other_hosts));
  sqlite3_stmt* url_insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO urls(id,url,title,visit_count,last_visit_time) VALUES(?1,?2,?3,0,0)", -1,
                     &url_insert, nullptr);
  for (long long id = 1; id <= urls; ++id) {
    std::size_t host_id =
        id % 3 == 0 ? random() % known.size() : known.size() + random() % static_cast<unsigned long long>(other_hosts);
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
  std::vector<std::size_t> host_of_url(static_cast<std::size_t>(urls) + 1);
  for (std::size_t h = 0; h < urls_of.size(); ++h) {
    for (long long id : urls_of[h]) host_of_url[static_cast<std::size_t>(id)] = h;
  }

  sqlite3_stmt* visit_insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO visits(id,url,visit_time,from_visit,transition,segment_id,visit_duration) "
                     "VALUES(?1,?2,?3,0,805306368,0,?4)",
                     -1, &visit_insert, nullptr);
  struct Row {
    long long id, url, time, duration;
  };
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(visits));
  const double active = 16 * 3600.0;
  const double step = days * active / static_cast<double>(visits);  // mean seconds between visits
  double clock = 0;                                                 // active seconds since the first visit
  std::size_t host = 0;
  long long run_left = 0;
  for (long long id = 1; id <= visits; ++id) {
    if (run_left-- <= 0) {
      host = host_of_url[1 + random() % static_cast<unsigned long long>(urls)];
      run_left = 1 + static_cast<long long>(random() % 20);
    }
    const std::vector<long long>& pages = urls_of[host];
    long long url = pages[random() % pages.size()];
    clock += step * 2 * static_cast<double>(random() % 1000) / 1000.0;
    double day = std::floor(clock / active);
    double unix_time =
        static_cast<double>(kAsOfUnix) - days * 86400.0 + day * 86400 + 7 * 3600 + (clock - day * active);
    // Microsecond times and durations, as a browser records them.
    long long time = static_cast<long long>((unix_time + static_cast<double>(kChromeOffset)) * 1e6);
    long long duration = static_cast<long long>(random() % 120000000);
    rows.push_back({id, url, time, duration});
  }
  if (shuffled_ids) {
    std::vector<long long> ids(rows.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<long long>(i) + 1;
    std::shuffle(ids.begin(), ids.end(), random);
    for (std::size_t i = 0; i < ids.size(); ++i) rows[i].id = ids[i];
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
  }
  for (const Row& row : rows) {
    sqlite3_bind_int64(visit_insert, 1, row.id);
    sqlite3_bind_int64(visit_insert, 2, row.url);
    sqlite3_bind_int64(visit_insert, 3, row.time);
    sqlite3_bind_int64(visit_insert, 4, row.duration);
    sqlite3_step(visit_insert);
    sqlite3_reset(visit_insert);
  }
  sqlite3_finalize(visit_insert);
  exec(db, std::string(trelm::testing::chrome_visit_indexes()).c_str());
  exec(db, "COMMIT");
}

constexpr long long kStatementRowsAt32 = 708000;
constexpr long long kStatementDescriptionsAt32 = 27500;

// A card statement's lines, header first, each with its line feed: `rows`
// rows over `descriptions` distinct descriptions, the first of them charges
// of every catalog vendor, the rest shops, in dates of the first months of
// 2024. The same seed always gives the same lines.
inline void statement_lines(long long rows, long long descriptions, const std::function<void(std::string_view)>& line) {
  const nlohmann::json catalog = nlohmann::json::parse(trelm::catalog_json);
  std::vector<std::string> texts;
  for (const nlohmann::json& vendor : catalog["vendors"]) {
    std::string name = vendor["vendor"].get<std::string>();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    texts.push_back(name + " SUBSCRIPTION");
  }
  const char* towns[] = {"SPRINGFIELD", "RIVERSIDE", "FAIRVIEW", "GREENVILLE", "MADISON", "CLINTON"};
  for (long long i = static_cast<long long>(texts.size()); i < descriptions; ++i) {
    texts.push_back("SHOP " + std::to_string(100000 + i) + " " + towns[i % 6] + " USA");
  }
  line("Date,Description,Amount,Currency\n");
  std::mt19937_64 random(708000);
  for (long long row = 0; row < rows; ++row) {
    const std::string& description =
        row < descriptions ? texts[static_cast<std::size_t>(row)] : texts[random() % texts.size()];
    char text[256];
    int length = std::snprintf(text, sizeof text, "2024-%02d-%02d,%s,%d.%02d,USD\n", 1 + static_cast<int>(random() % 5),
                               1 + static_cast<int>(random() % 28), description.c_str(),
                               static_cast<int>(random() % 400), static_cast<int>(random() % 100));
    line(std::string_view(text, static_cast<std::size_t>(length)));
  }
}

// The statement of statement_lines as one text, about 32 MiB at
// kStatementRowsAt32 rows. Its room is reserved up front, in proportion to
// that size, so that the text never holds a second copy of itself as it
// grows.
inline std::string statement_text(long long rows, long long descriptions) {
  std::string text;
  text.reserve(static_cast<std::size_t>(static_cast<double>(rows) / static_cast<double>(kStatementRowsAt32) *
                                        static_cast<double>(32u << 20)) +
               4096);
  statement_lines(rows, descriptions, [&text](std::string_view line) { text.append(line); });
  return text;
}

}  // namespace trelm::bench
