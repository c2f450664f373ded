/*
 * Converts the process's boundary text to UTF-8: on Windows through the UTF-16 calls, measuring
 * each conversion first and then filling a buffer of that size; elsewhere the bytes are copied as
 * they are.
 */
#include "common/process_text.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which declares what these use.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace trelm {

#ifdef _WIN32

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int units = static_cast<int>(wide.size());
  // A first call with no buffer returns the needed size; the second fills a string of exactly that
  // size, with no terminator added since the length is passed in.
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, text.data(), length, nullptr, nullptr);
  return text;
}

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  const int bytes = static_cast<int>(text.size());
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide.data(), length);
  return wide;
}

std::vector<std::string> command_line_utf8(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  // Index 0 is the program's name and is skipped, as on POSIX; the array that CommandLineToArgvW
  // returns must be freed with LocalFree.
  for (int i = 1; i < count; ++i) arguments.push_back(narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::optional<std::string> environment_utf8(const char* name) {
  const std::wstring wide_name = widen(name);
  // The size asked for includes the terminator, so a set but empty variable
  // still answers 1 and only an unset one answers 0.
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  // Sized with room for the terminator; the second call returns the length without it.
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  if (length >= size) return std::nullopt;  // changed under us; treat as unset
  value.resize(length);
  return narrow(value);
}

void use_utf8_console() {
  SetConsoleOutputCP(CP_UTF8);
  // Binary mode stops the C runtime from rewriting each line feed as a carriage return and line
  // feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool input_is_console() { return _isatty(_fileno(stdin)) != 0; }

#else

std::vector<std::string> command_line_utf8(int argc, char** argv) {
  std::vector<std::string> arguments;
  // argv[0] is skipped; each argument is copied byte for byte.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::optional<std::string> environment_utf8(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void use_utf8_console() {}

bool input_is_console() { return ::isatty(STDIN_FILENO) != 0; }

#endif

}  // namespace trelm
