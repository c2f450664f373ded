// Browser history reader: finds the history databases of the Chrome family
// and Firefox in the usual profile folders and reads a file's visits after a
// start time from a private temporary copy. Only each visit's time, duration
// and host leave this reader. Keeps nothing between calls; safe to call from
// several threads at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trelm {

struct Visit {
  double time = 0;      // seconds since 1970-01-01 UTC
  double duration = 0;  // seconds, 0 to 3600; always 0 for Firefox
  std::string host;     // lower case, never empty
};

struct HistoryRead {
  std::vector<Visit> visits;
  std::string error;  // empty on success; a failed read has no visits
};

// History database files under LOCALAPPDATA and APPDATA, in search order.
std::vector<std::filesystem::path> find_history_files();

// Appends folder/<sub-folder>/name for every direct sub-folder holding `name`.
void folders_containing(const std::filesystem::path& folder, const std::string& name,
                        std::vector<std::filesystem::path>& list);

// "Brave", "Edge", "Vivaldi", "Opera", "Chromium", "Chrome", "Firefox" or "a browser".
std::string browser_name(const std::filesystem::path& file);

// The statement read_history runs on a Chrome-family History: each visit's
// URL, time and duration after ?1, in microseconds since 1601-01-01 UTC.
// Public so that the benchmarks time exactly what the reader runs.
inline constexpr char kChromeVisitsStatement[] =
    "SELECT u.url, v.visit_time, v.visit_duration FROM visits v JOIN urls u ON u.id = v.url WHERE v.visit_time > ?1";

// The visits strictly after `since` (seconds since 1970 UTC).
HistoryRead read_history(const std::filesystem::path& file, double since);

// The private copies are made in folders named this prefix and digits, in
// the temporary folder.
inline constexpr std::string_view kCopyFolderPrefix = "trelm-detect-";

// Removes the private-copy folders that an earlier run, stopped or killed
// during a read, left in the temporary folder: only folders of that naming,
// owned by this user, never through a link. Called once at start-up.
void remove_leftover_copies();

// The lower-case host of an http or https URL, or "".
std::string url_host(std::string_view url);

}  // namespace trelm
