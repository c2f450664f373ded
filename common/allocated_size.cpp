/*
 * Tells the bytes a file takes on disk: on Windows as the compressed size of a file marked sparse,
 * and elsewhere from stat's block count.
 */
#include "common/allocated_size.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace trelm {

#ifdef _WIN32

std::optional<std::uintmax_t> allocated_size(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_SPARSE_FILE) == 0) return std::nullopt;
  DWORD high = 0;
  const DWORD low = GetCompressedFileSizeW(path.c_str(), &high);
  // A low half equal to INVALID_FILE_SIZE can be a real size, so only a set last error means
  // failure.
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return std::nullopt;
  return (static_cast<std::uintmax_t>(high) << 32) | low;
}

#else

std::optional<std::uintmax_t> allocated_size(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  // POSIX counts st_blocks in units of 512 bytes, whatever the file system's block.
  return static_cast<std::uintmax_t>(status.st_blocks) * 512;
}

#endif

}  // namespace trelm
