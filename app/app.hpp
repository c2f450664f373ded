// The local web app's entry: the parsed command line and run_app, which owns
// every object of the running program, serves the page on 127.0.0.1 and
// returns only when accepting connections fails for good. Start-up failures
// leave run_app as exceptions for main to report.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.hpp"

namespace trelm {

struct AppOptions {
  int port = 0;  // 0: any free port
  bool open_browser = true;
  std::filesystem::path data_dir;      // empty: default_data_dir()
  std::filesystem::path catalog_path;  // empty: the built-in catalog
  std::vector<std::filesystem::path> test_history;
  std::vector<std::filesystem::path> test_apps_dirs;
  std::string test_as_of;
  // Not empty: the stamp of every report, in place of the local time, so
  // that a test can make two audits share one folder whatever its speed.
  std::string test_stamp;
  std::string version{kVersion};
  std::string telemetry = "default";  // "default", "off", or an endpoint URL
};

// Whether `text` has the form of a report's stamp, the local time written as
// "%Y-%m-%d %H.%M.%S": digits, with "-", " " and "." where they go. Nothing
// else is a folder of the reports folder, so a stamp that reached the state
// any other way (by hand) names no report; --test-stamp takes no other.
bool is_report_stamp(std::string_view text);

int run_app(const AppOptions& options);

// 64 lowercase hexadecimal characters from the system's random source.
std::string make_token();

// "Trelm Audit" under APPDATA (or under "." when APPDATA is not set).
std::filesystem::path default_data_dir();

}  // namespace trelm
