#include "detect/history_files.hpp"

#include <system_error>

#include "common/names.hpp"
#include "common/process_text.hpp"
#include "common/utf8_path.hpp"

namespace fs = std::filesystem;

namespace trelm {

std::vector<fs::path> find_history_files() {
  std::vector<fs::path> files;
  for (const Browser& browser : kBrowsers) {
    std::string base = environment_utf8(std::string(browser.variable).c_str()).value_or("");
    if (base.empty()) continue;
    folders_containing(utf8_path(base) / utf8_path(browser.folder), std::string(history_file_name(browser.family)),
                       files);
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
  const Browser* named = nullptr;
  for (const Browser& browser : kBrowsers) {
    if ((named == nullptr || browser.word_rank < named->word_rank) && path.find(browser.word) != std::string::npos) {
      named = &browser;
    }
  }
  if (named != nullptr) return std::string(named->name);
  const std::string file_name = path_utf8(file.filename());
  for (const Browser& browser : kBrowsers) {
    if (file_name == history_file_name(browser.family) && browser.family == BrowserFamily::firefox) {
      return std::string(browser.name);
    }
  }
  return "a browser";
}

}  // namespace trelm
