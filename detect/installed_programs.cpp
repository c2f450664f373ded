#include "detect/installed_programs.hpp"

#include <string_view>
#include <system_error>

#include "common/line_reader.hpp"
#include "common/process_text.hpp"
#include "common/utf8_path.hpp"

#ifdef _WIN32
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0601  // RegGetValueW needs Vista or later
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace trelm {
namespace {

#ifdef _WIN32

struct UninstallKey {
  HKEY root;
  const wchar_t* key;
};

// Both registry views of both hives: 32-bit installers on 64-bit Windows
// register under WOW6432Node.
const UninstallKey kUninstallKeys[] = {
    {HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {HKEY_CURRENT_USER, L"Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
};

constexpr DWORD kSubkeyChars = 256;       // the registry's longest key name, 255, and the terminator
constexpr DWORD kDisplayNameBytes = 1024;  // 511 wide characters and the terminator

void append_display_names(const UninstallKey& uninstall, std::vector<std::string>& names) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(uninstall.root, uninstall.key, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    wchar_t subkey[kSubkeyChars];
    DWORD subkey_chars = kSubkeyChars;
    if (RegEnumKeyExW(key, index, subkey, &subkey_chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // RRF_RT_REG_SZ refuses other value types, and RegGetValueW adds a
    // missing terminator or fails when there is no room for one.
    wchar_t display_name[kDisplayNameBytes / sizeof(wchar_t)];
    DWORD display_name_bytes = kDisplayNameBytes;
    if (RegGetValueW(key, subkey, L"DisplayName", RRF_RT_REG_SZ, nullptr, display_name, &display_name_bytes) !=
        ERROR_SUCCESS) {
      continue;
    }
    names.push_back(narrow(display_name));
  }
  RegCloseKey(key);
}

#endif  // _WIN32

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

std::vector<std::string> installed_programs() {
  std::vector<std::string> names;
#ifdef _WIN32
  for (const UninstallKey& uninstall : kUninstallKeys) append_display_names(uninstall, names);
#endif
  return names;
}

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
