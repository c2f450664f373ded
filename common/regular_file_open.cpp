/*
 * Opens without blocking, confirms with fstat on the open descriptor that it is a regular file,
 * then clears O_NONBLOCK.
 */
#include "common/regular_file_open.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelm {

int open_regular_file(const char* path, int flags, mode_t mode) {
  const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Reads the flags back so that only O_NONBLOCK is cleared.
  const int kept = ::fcntl(fd, F_GETFL);
  if (kept >= 0) ::fcntl(fd, F_SETFL, kept & ~O_NONBLOCK);
  return fd;
}

}  // namespace trelm
#endif
