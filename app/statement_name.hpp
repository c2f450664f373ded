// The name under which an uploaded statement is kept in the statements
// folder. Whatever the browser or a hand-made request sends, the result is
// one plain file name there: ASCII letters, digits, "-", "." and "_" only,
// never beginning with ".", ending with ".csv", at most 120 bytes, and never
// a name that Windows reserves for a device (CON, NUL, COM1 ...). A pure
// function, safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace trelm {

// The last component of `name` read as a Windows path (on every platform,
// since browsers there send "C:\fakepath\..."), made safe. A name that is not
// valid UTF-8 raises std::filesystem::filesystem_error "Cannot convert
// character sequence". A safe name is returned unchanged.
std::string statement_file_name(std::string_view name);

// An upload waits in the data folder under this prefix and its safe name
// (app/incoming_uploads.hpp) until its rows are counted. No safe name begins
// with ".", so it never meets a stored statement.
inline constexpr std::string_view kStagedUploadPrefix = ".incoming-";

// Whether a name found in the data folder is one of those. Never throws:
// the folder may hold any name.
bool is_staged_upload(const std::filesystem::path& file_name);

}  // namespace trelm
