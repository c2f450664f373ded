#include "detect/installed_programs.hpp"

#include <string_view>
#include <system_error>

#include "common/line_reader.hpp"
#include "common/registry_programs.hpp"
#include "common/utf8_path.hpp"

namespace fs = std::filesystem;

namespace trelm {
namespace {

constexpr std::string_view kEntrySection = "[Desktop Entry]";
constexpr std::string_view kNameKey = "Name=";

// Appends the "Name=" of the file's "[Desktop Entry]" section, when it has one.
void append_entry_name(const fs::path& file, std::vector<std::string>& names) {
  LineReader lines(file);
  if (!lines.is_open()) return;
  bool in_entry = false;
  std::string_view line;
  while (lines.next(line)) {
    if (line.empty()) continue;
    if (line.front() == '[') {
      // Action sections have their own Name= lines, which name no program.
      in_entry = line.starts_with(kEntrySection);
    } else if (in_entry && line.starts_with(kNameKey)) {
      names.emplace_back(line.substr(kNameKey.size()));
      return;
    }
  }
}

}  // namespace

std::vector<std::string> installed_programs() { return registry_program_names(); }

std::vector<std::string> desktop_entry_names(const std::vector<fs::path>& folders) {
  std::vector<std::string> names;
  for (const fs::path& folder : folders) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      if (path_utf8(entries->path().extension()) == ".desktop") append_entry_name(entries->path(), names);
    }
  }
  return names;
}

}  // namespace trelm
