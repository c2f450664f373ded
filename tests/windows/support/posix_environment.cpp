/*
 * Converts names and values with trelm::widen, calls the wide environment functions, and returns 0
 * on success and -1 on failure, as POSIX does.
 */
#include "tests/windows/support/posix_environment.hpp"

#include <windows.h>

#include <string>

#include "common/process_text.hpp"

int setenv(const char* name, const char* value, int overwrite) {
  const std::wstring wide_name = trelm::widen(name);
  // A variable that is set but empty still reports a nonzero size here, so it counts as existing
  // and is kept.
  if (!overwrite && GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0) != 0) return 0;
  return SetEnvironmentVariableW(wide_name.c_str(), trelm::widen(value).c_str()) ? 0 : -1;
}

int unsetenv(const char* name) { return SetEnvironmentVariableW(trelm::widen(name).c_str(), nullptr) ? 0 : -1; }
