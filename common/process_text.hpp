// The process's own text at the system boundary, as UTF-8: its command-line
// arguments, its environment variables and its console (and whether its
// input is one). On Windows these are
// UTF-16 underneath (the narrow forms use the ANSI code page and lose every
// other letter); elsewhere they are bytes and pass through unchanged. Safe to
// call from any thread, except use_utf8_console, which main calls first.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trelm {

// The arguments after the program's name. On Windows they are read from the
// wide command line and argv is not used; text that is not valid UTF-16 has
// its bad units replaced by U+FFFD.
std::vector<std::string> command_line_utf8(int argc, char** argv);

// The variable's value (possibly empty), or nothing when it is not set.
std::optional<std::string> environment_utf8(const char* name);

// Standard output and standard error carry UTF-8 bytes exactly as written: on
// Windows the console is told to show them as UTF-8 and no line end is
// rewritten. Does nothing elsewhere.
void use_utf8_console();

// Whether standard input is a console (a terminal) that a person can answer
// on, rather than a file, a pipe or nothing.
bool input_is_console();

#ifdef _WIN32
// UTF-16 as UTF-8 and back, for the Windows calls that speak UTF-16. Bad
// units become U+FFFD; text that cannot be converted at all becomes "".
std::string narrow(std::wstring_view wide);
std::wstring widen(std::string_view text);
#endif

}  // namespace trelm
