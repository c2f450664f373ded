// Where browser histories live: the browsers this reader knows, one row
// each, the history files of their profiles under LOCALAPPDATA and APPDATA,
// and the browser a history file's path names. Keeps nothing between calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trelm {

enum class BrowserFamily { chrome, firefox };

// The history file in each profile folder of a browser of `family`.
constexpr std::string_view history_file_name(BrowserFamily family) {
  return family == BrowserFamily::firefox ? "places.sqlite" : "History";
}

struct Browser {
  std::string_view name;      // as the detection document names it
  BrowserFamily family;       // which history file its profiles hold, read as that family's
  std::string_view variable;  // the environment variable of the folder its profiles live under
  std::string_view folder;    // below that folder, "/" between folders; each direct sub-folder is a profile
  std::string_view word;      // lower case: a path that holds it is this browser's
  // When a path holds the words of several browsers, the lowest rank names
  // it: a browser built on Chromium before Chromium and Chrome, whose words
  // a user's own folder names hold more often.
  int word_rank;
};

// Searched in this order; a new browser is one row here.
inline constexpr Browser kBrowsers[] = {
    {"Chrome", BrowserFamily::chrome, "LOCALAPPDATA", "Google/Chrome/User Data", "chrome", 6},
    {"Chrome", BrowserFamily::chrome, "LOCALAPPDATA", "Google/Chrome Beta/User Data", "chrome", 6},
    {"Chromium", BrowserFamily::chrome, "LOCALAPPDATA", "Chromium/User Data", "chromium", 5},
    {"Edge", BrowserFamily::chrome, "LOCALAPPDATA", "Microsoft/Edge/User Data", "edge", 2},
    {"Brave", BrowserFamily::chrome, "LOCALAPPDATA", "BraveSoftware/Brave-Browser/User Data", "bravesoftware", 1},
    {"Vivaldi", BrowserFamily::chrome, "LOCALAPPDATA", "Vivaldi/User Data", "vivaldi", 3},
    {"Opera", BrowserFamily::chrome, "APPDATA", "Opera Software", "opera", 4},
    {"Firefox", BrowserFamily::firefox, "APPDATA", "Mozilla/Firefox/Profiles", "firefox", 7},
};

// The history files of every profile of every browser of kBrowsers, in its
// order; within one browser, in the order the folder lists its profiles.
std::vector<std::filesystem::path> find_history_files();

// Appends folder/<sub-folder>/name for every direct sub-folder holding `name`.
void folders_containing(const std::filesystem::path& folder, const std::string& name,
                        std::vector<std::filesystem::path>& list);

// The name of the browser whose word the path holds, in any case, anywhere
// (see Browser::word_rank); else "Firefox" for a file named places.sqlite,
// else "a browser".
std::string browser_name(const std::filesystem::path& file);

}  // namespace trelm
