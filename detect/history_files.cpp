#include <system_error>

#include "common/names.hpp"
#include "common/process_text.hpp"
#include "common/utf8_path.hpp"
#include "detect/history.hpp"

namespace fs = std::filesystem;

namespace trelm {
namespace {

struct ProfileRoot {
  const char* variable;
  const char* folder;  // relative, with "/" between folders
  const char* file;
};

constexpr ProfileRoot kProfileRoots[] = {
    {"LOCALAPPDATA", "Google/Chrome/User Data", "History"},
    {"LOCALAPPDATA", "Google/Chrome Beta/User Data", "History"},
    {"LOCALAPPDATA", "Chromium/User Data", "History"},
    {"LOCALAPPDATA", "Microsoft/Edge/User Data", "History"},
    {"LOCALAPPDATA", "BraveSoftware/Brave-Browser/User Data", "History"},
    {"LOCALAPPDATA", "Vivaldi/User Data", "History"},
    {"APPDATA", "Opera Software", "History"},
    {"APPDATA", "Mozilla/Firefox/Profiles", "places.sqlite"},
};

struct BrowserWord {
  const char* word;
  const char* name;
};

// Searched for in this order anywhere in the path; the first one found names
// the browser.
constexpr BrowserWord kBrowserWords[] = {
    {"bravesoftware", "Brave"}, {"edge", "Edge"},     {"vivaldi", "Vivaldi"}, {"opera", "Opera"},
    {"chromium", "Chromium"},   {"chrome", "Chrome"}, {"firefox", "Firefox"},
};

}  // namespace

std::vector<fs::path> find_history_files() {
  std::vector<fs::path> files;
  for (const ProfileRoot& root : kProfileRoots) {
    std::string base = environment_utf8(root.variable).value_or("");
    if (base.empty()) continue;
    folders_containing(utf8_path(base) / utf8_path(root.folder), root.file, files);
  }
  return files;
}

void folders_containing(const fs::path& folder, const std::string& name, std::vector<fs::path>& list) {
  std::error_code error;
  if (!fs::is_directory(fs::status(folder, error)) || error) return;

  fs::directory_iterator entries(folder, error);
  if (error) return;
  fs::path file_name = utf8_path(name);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    // is_directory follows a symbolic link and uses the listing's kind otherwise.
    std::error_code kind_error;
    if (!entries->is_directory(kind_error) || kind_error) continue;
    fs::path candidate = entries->path() / file_name;
    std::error_code status_error;
    fs::file_status status = fs::status(candidate, status_error);
    if (!status_error && fs::exists(status)) list.push_back(candidate);
  }
}

std::string browser_name(const fs::path& file) {
  std::u8string generic = file.generic_u8string();
  std::string path = ascii_lowered(std::string_view(reinterpret_cast<const char*>(generic.data()), generic.size()));
  for (const BrowserWord& browser : kBrowserWords) {
    if (path.find(browser.word) != std::string::npos) return browser.name;
  }
  if (path_utf8(file.filename()) == "places.sqlite") return "Firefox";
  return "a browser";
}

}  // namespace trelm
