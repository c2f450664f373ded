// Builds the state view for a person who added many tools and prints how
// long one view takes. Every reply of a route that changes something is a
// state view built under the app's lock, so its cost bounds how many
// requests the server answers. Usage: state_view_bench [added tools] (64).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "app/data_folder.hpp"
#include "app/state_view.hpp"
#include "detect/catalog.hpp"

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
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("state view with %d added tools: %.3f ms a view (%zu bytes)\n", added, seconds * 1000 / kViews,
              bytes / kViews);
  return 0;
}
