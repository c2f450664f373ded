#include "common/binary_file.hpp"

#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include "common/regular_file_open.hpp"
#endif

namespace trelm {

FileHandle open_binary_file(const std::filesystem::path& path, FileLink link) {
  std::error_code error;
  const std::filesystem::file_status status =
      link == FileLink::followed ? std::filesystem::status(path, error) : std::filesystem::symlink_status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return nullptr;
#ifdef _WIN32
  return FileHandle(_wfopen(path.c_str(), L"rb"));
#else
  // A FIFO put in the file's place since the check is refused, not waited
  // on, and so is a link put there when links are refused.
  const int fd = open_regular_file(path.c_str(), link == FileLink::followed ? O_RDONLY : O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return FileHandle(file);
#endif
}

}  // namespace trelm
