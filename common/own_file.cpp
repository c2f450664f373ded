/*
 * Reads a file only when it is small enough and private to this account. On POSIX it opens the
 * name once without following a link, then checks type, owner, mode and size on the open
 * descriptor, so what is checked is what is read. On Windows a link, junction or folder is refused
 * by its attributes, and a read that comes out over the limit is dropped.
 */
#include "common/own_file.hpp"

#ifdef _WIN32
#include <windows.h>

#include "common/file_bytes.hpp"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/regular_file_open.hpp"
#endif

namespace trelm {

#ifdef _WIN32

std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) return std::nullopt;
  std::optional<std::string> bytes = read_file_bytes(path);
  if (!bytes || bytes->size() > limit) return std::nullopt;
  return bytes;
}

#else

namespace {

// The file must be regular, owned by the effective user, and have no permission bit for its group
// or for others.
bool only_this_accounts(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit) {
  // O_NOFOLLOW: a link at the name, whoever made it, is refused, not followed.
  const int fd = open_regular_file(path.c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &info) == 0 && only_this_accounts(info) && static_cast<std::size_t>(info.st_size) <= limit) {
    std::string read_so_far;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0) bytes = std::move(read_so_far);
        break;
      }
      read_so_far.append(buffer, static_cast<std::size_t>(got));
      // Covers a file that grew after fstat: reading stops and nothing is returned.
      if (read_so_far.size() > limit) break;
    }
  }
  ::close(fd);
  return bytes;
}

#endif

}  // namespace trelm
