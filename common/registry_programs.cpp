#include "common/registry_programs.hpp"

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

#include "common/process_text.hpp"
#endif

namespace trelm {

#ifdef _WIN32
namespace {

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

constexpr DWORD kSubkeyChars = 256;        // the registry's longest key name, 255, and the terminator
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

}  // namespace
#endif

std::vector<std::string> registry_program_names() {
  std::vector<std::string> names;
#ifdef _WIN32
  for (const UninstallKey& uninstall : kUninstallKeys) append_display_names(uninstall, names);
#endif
  return names;
}

}  // namespace trelm
