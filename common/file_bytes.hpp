// Reads a whole file as raw bytes. Safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/binary_file.hpp"

namespace trelm {

// The file's bytes, or nothing when it cannot be opened or read (a folder
// counts as unreadable; so does a link when `link` refuses it).
std::optional<std::string> read_file_bytes(const std::filesystem::path& path, FileLink link = FileLink::followed);

}  // namespace trelm
