#include "tests/windows/support/posix_environment.hpp"

#include <windows.h>

#include <string>

namespace {

std::wstring utf16(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

}  // namespace

int setenv(const char* name, const char* value, int overwrite) {
  const std::wstring wide_name = utf16(name);
  if (!overwrite && GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0) != 0) return 0;
  return SetEnvironmentVariableW(wide_name.c_str(), utf16(value).c_str()) ? 0 : -1;
}

int unsetenv(const char* name) { return SetEnvironmentVariableW(utf16(name).c_str(), nullptr) ? 0 : -1; }
