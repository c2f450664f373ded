// setenv and unsetenv for the Windows test programs, which use them as on
// POSIX to vary the environment the code under test reads. Compiled into
// every test source on Windows (a forced include) so the tests stay one text.
// They change the process's wide environment, the one the program reads, and
// not the C library's narrow copy: code that still read the narrow copy would
// not see the change and its test would fail, as it should.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <string>

namespace trelm::testing::windows {

inline std::wstring utf16(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.resize(wide.size() - 1);
  return wide;
}

}  // namespace trelm::testing::windows

inline int setenv(const char* name, const char* value, int overwrite) {
  using trelm::testing::windows::utf16;
  const std::wstring wide_name = utf16(name);
  if (!overwrite && GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0) != 0) return 0;
  return SetEnvironmentVariableW(wide_name.c_str(), utf16(value).c_str()) ? 0 : -1;
}

inline int unsetenv(const char* name) {
  return SetEnvironmentVariableW(trelm::testing::windows::utf16(name).c_str(), nullptr) ? 0 : -1;
}

#endif
