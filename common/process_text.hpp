// The process's own text at the system boundary, as UTF-8: its command-line
// arguments, its environment variables and its console. On Windows these are
// UTF-16 underneath (the narrow forms use the ANSI code page and lose every
// other letter); elsewhere they are bytes and pass through unchanged. Safe to
// call from any thread, except use_utf8_console, which main calls first.
#pragma once

#include <optional>
#include <string>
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

}  // namespace trelm
