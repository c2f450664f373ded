// Conversions between file-system paths and UTF-8 text, the program's only
// text encoding, and the check that a text from outside is UTF-8 before it
// becomes a path. Safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trelm {

// The path as UTF-8 text, as it appears in messages and documents.
std::string path_utf8(const std::filesystem::path& path);

// The same for a name found on the disk, where anyone may have put any
// name: none when the system cannot convert it (on Windows, a name with a
// lone surrogate, where path_utf8 throws). On POSIX systems a name's bytes
// come back as they are, UTF-8 or not.
std::optional<std::string> found_name_utf8(const std::filesystem::path& name);

// Whether the text is strict UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), as the Windows conversion to UTF-16 demands.
bool is_utf8(std::string_view text);

// The text with every part that is not UTF-8 shown as U+FFFD, for a message
// that names something from outside, a path say, whatever its bytes.
std::string utf8_shown(std::string_view text);

// A path from UTF-8 text (command-line values, names from the page).
std::filesystem::path utf8_path(std::string_view text);

}  // namespace trelm
