// Builds the state view and prints how long one view takes. Every reply of a
// route that changes something is a state view built under the app's lock,
// so its cost bounds how many requests the server answers.
//   1. A person who added many tools, no statements.
//   2. One 32 MiB statement stored: the first view reads it, the later ones
//      use what the first one kept, and should cost about what a view without
//      the statement costs (the floor, measured beside it) and stay under a
//      millisecond.
// Usage: state_view_bench [added tools] (64).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/data_folder.hpp"
#include "app/state_view.hpp"
#include "detect/catalog.hpp"

namespace fs = std::filesystem;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median time of one view over `views` views.
double median_view_seconds(trelm::AppData& app, int views) {
  std::vector<double> times;
  for (int i = 0; i < views; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const std::string text = trelm::state_view(app).dump();
    times.push_back(seconds_since(start));
    if (text.empty()) std::exit(1);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// About 32 MiB of card statement: a charge a line, some of catalog vendors.
void write_statement(const fs::path& file) {
  std::ofstream out(file, std::ios::binary);
  out << "Date,Description,Amount,Currency\n";
  std::mt19937 random(7);
  const char* const vendors[] = {"SLACK TECHNOLOGIES", "NOTION LABS", "ZOOM.US", "GITHUB INC"};
  std::size_t size = 0;
  char line[160];
  while (size < (32u << 20) - 200) {
    const int month = 1 + static_cast<int>(random() % 6);
    const int day = 1 + static_cast<int>(random() % 28);
    const int n = random() % 4 == 0 ? std::snprintf(line, sizeof line, "2024-%02d-%02d,%s,%d.%02d,USD\n", month, day,
                                                    vendors[random() % 4], static_cast<int>(random() % 300),
                                                    static_cast<int>(random() % 100))
                                    : std::snprintf(line, sizeof line, "2024-%02d-%02d,CORNER SHOP %u,%d.%02d,USD\n",
                                                    month, day, static_cast<unsigned>(random() % 20000),
                                                    static_cast<int>(random() % 60), static_cast<int>(random() % 100));
    out.write(line, n);
    size += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int added = argc > 1 ? std::atoi(argv[1]) : 64;
  trelm::AppData app;
  app.catalog = nlohmann::json::parse(trelm::catalog_json);
  app.data_dir = "state-view-bench-missing-folder";
  nlohmann::json names = nlohmann::json::array();
  for (int i = 0; i < added; ++i) {
    std::string name = "Tool " + std::to_string(i);
    names.push_back(name);
    app.state["decisions"][name] = "include";
  }
  app.state["added"] = names;

  constexpr int kViews = 200;
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kViews; ++i) bytes += trelm::state_view(app).dump().size();
  const double seconds = seconds_since(start);
  std::printf("state view with %d added tools: %.3f ms a view (%zu bytes)\n", added, seconds * 1000 / kViews,
              bytes / kViews);

  // The same person, now with a data folder holding one large statement.
  app.data_dir = fs::temp_directory_path() / ("trelm-state-view-bench-" + std::to_string(std::random_device()()));
  fs::create_directories(app.data_dir / "statements");
  const double floor = median_view_seconds(app, kViews);
  write_statement(app.data_dir / "statements" / "card.csv");
  const auto first_start = std::chrono::steady_clock::now();
  const nlohmann::json first = trelm::state_view(app);
  const double first_s = seconds_since(first_start);
  const double later = median_view_seconds(app, kViews);
  std::printf("with a 32 MiB statement (%s rows, %s charges):\n", first["statements"][0]["rows"].dump().c_str(),
              first["statements"][0]["charges"].dump().c_str());
  std::printf("  first view (reads the file): %.1f ms\n", first_s * 1000);
  std::printf("  later views (median of %d): %.3f ms   floor, no statement: %.3f ms   ratio %.2f   under 1 ms: %s\n",
              kViews, later * 1000, floor * 1000, later / floor, later < 0.001 ? "yes" : "NO");
  std::error_code ignored;
  fs::remove_all(app.data_dir, ignored);
  return 0;
}
