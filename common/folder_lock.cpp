#include "common/folder_lock.hpp"

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "common/file_owner.hpp"
#include "common/regular_file_open.hpp"
#endif

namespace trelm {

#ifdef _WIN32

namespace {
HANDLE as_handle(long long handle) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle)); }
}  // namespace

FolderLock::FolderLock(const std::filesystem::path& file) {
  // Shared opening: the lock, not the sharing mode, keeps the next program out.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE opened = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  // A folder that takes no new file may still hold the file of an earlier run.
  if (opened == INVALID_HANDLE_VALUE) {
    opened = CreateFileW(file.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (opened == INVALID_HANDLE_VALUE) return;
  OVERLAPPED whole{};
  if (LockFileEx(opened, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) {
    handle_ = static_cast<long long>(reinterpret_cast<std::intptr_t>(opened));
    outcome_ = Outcome::held;
    return;
  }
  outcome_ = GetLastError() == ERROR_LOCK_VIOLATION ? Outcome::busy : Outcome::cannot_open;
  CloseHandle(opened);
}

FolderLock::~FolderLock() {
  if (handle_ != -1) CloseHandle(as_handle(handle_));
}

#else

namespace {
// Not through a link, and never into a program this one starts; a FIFO or
// a device at the name is refused once opened, and opening it never waits
// (a FIFO opened only for reading would wait for a writer).
int open_lock_file(const std::filesystem::path& file) {
  errno = 0;
  int fd = open_regular_file(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  // A folder that takes no new file may still hold the file of an earlier run.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = open_regular_file(file.c_str(), O_RDONLY | O_NOFOLLOW);
  }
  return fd;
}
}  // namespace

FolderLock::FolderLock(const std::filesystem::path& file) {
  const int fd = open_lock_file(file);
  if (fd < 0) return;
  // Another account could remove the file and let a second program lock a
  // new one of the same name: such a file is never taken for the lock.
  if (std::optional<std::string> owner = other_owner_of_open_file(fd)) {
    ::close(fd);
    owner_ = std::move(*owner);
    outcome_ = Outcome::other_owner;
    return;
  }
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    handle_ = fd;
    outcome_ = Outcome::held;
    return;
  }
  outcome_ = errno == EWOULDBLOCK ? Outcome::busy : Outcome::cannot_open;
  ::close(fd);
}

FolderLock::~FolderLock() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
}

#endif

}  // namespace trelm
