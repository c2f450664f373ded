// Opens a file for reading its raw bytes, the one way the program's readers
// open their inputs: binary mode, a UTF-16 name on Windows, and a folder
// refused. Safe from any thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace trelm {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// The open file, or null when it cannot be opened or is a folder (fopen
// succeeds on a folder under POSIX and reading it fails at once, which
// would look like an empty file).
FileHandle open_binary_file(const std::filesystem::path& path);

}  // namespace trelm
