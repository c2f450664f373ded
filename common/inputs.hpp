// The records through which the app hands its inputs to the four engines.
// Each is built by one route, passed by const reference, and holds no
// behaviour; an empty list or a null JSON value means "not given".
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace trelm {

using PathList = std::vector<std::filesystem::path>;

// The app's windows, in days: how far back the scan reads browser history, how
// recent a sign-in must be for its user to count as active, and how soon a
// renewal must fall to be listed among those coming.
inline constexpr int kHistoryWindowDays = 90;
inline constexpr int kActiveUserWindowDays = 30;
inline constexpr int kRenewalWindowDays = 90;

// Read only by detect().
struct DetectInputs {
  nlohmann::json catalog;
  bool browsers = true;
  bool apps = true;
  PathList history_files;  // when not empty, read these in place of the profiles found
  PathList apps_dirs;      // when not empty, .desktop files here replace the registry
  std::string as_of;       // YYYY-MM-DD standing for now (its last second); empty: the clock
  int window_days = kHistoryWindowDays;
};

// Read only by discover().
struct DiscoverInputs {
  nlohmann::json catalog;
  PathList sign_in_logs;
  PathList expenses;
  PathList egress;
  nlohmann::json seats;
  nlohmann::json teams;
  nlohmann::json deployment;
  nlohmann::json detected;  // {"detected": [tool entries]}
  std::vector<std::string> exclude;
  std::string as_of;  // YYYY-MM-DD
  int window_days = kActiveUserWindowDays;
};

// Recordings of calls, grouped by app key.
using Recordings = std::map<std::string, std::vector<nlohmann::json>>;

// Read only by build_logs().
struct LogInputs {
  const Recordings* recordings = nullptr;  // not owned; may be null
  PathList sign_in_files;
  double session_gap_s = 1800.0;
  nlohmann::json sessions = nlohmann::json::array();
  std::map<std::string, std::string> app_names;
};

// Read only by build_audit().
struct AuditInputs {
  nlohmann::json discovered;
  nlohmann::json model;
  nlohmann::json ledger;
  std::string name;
  int renewal_window_days = kRenewalWindowDays;
  nlohmann::json logs;
};

}  // namespace trelm
