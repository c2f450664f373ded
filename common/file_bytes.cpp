/*
 * Reads a whole file into a string in 64 KiB chunks, or gives nothing when it cannot be opened or
 * read.
 */
#include "common/file_bytes.hpp"

#include <cstdio>

#include "common/binary_file.hpp"

namespace trelm {

std::optional<std::string> read_file_bytes(const std::filesystem::path& path, FileLink link) {
  FileHandle file = open_binary_file(path, link);
  if (!file) return std::nullopt;
  std::string bytes;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  // The loop stops on an error as at the end of the file; ferror tells the two apart.
  if (std::ferror(file.get()) != 0) return std::nullopt;
  return bytes;
}

}  // namespace trelm
