// Opens a file for reading its raw bytes, the one way the program's readers
// open their inputs: binary mode, a UTF-16 name on Windows, and only a
// regular file. Safe from any thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace trelm {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// What a link at the path's own name is taken for: the file it names, or
// nothing, for a file the program wrote itself, where a link was put by
// someone else.
enum class FileLink { followed, refused };

// The open file, or null when it cannot be opened or is not a regular file
// (a link to one counts as the file unless `link` refuses it). A folder would open under POSIX and
// fail at the first read, looking like an empty file; a FIFO would block
// the opening thread until someone writes into it, and a device may do
// anything when opened. None of them is ever opened: the kind is checked
// before the open, and again on what was opened, since the name may have
// been given to something else in between.
FileHandle open_binary_file(const std::filesystem::path& path, FileLink link = FileLink::followed);

}  // namespace trelm
