/*
 * On Linux, opens the folder and sets its immutable attribute through the file-flag ioctls, then
 * clears it and closes the descriptor on destruction. Any failure leaves the descriptor at -1, so
 * holds() is false, as it always is on other systems.
 */
#include "tests/support/immutable_folder.hpp"

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace trelm::testing {

#ifdef __linux__
namespace {
bool set_immutable(int fd, bool on) {
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  // Every other flag is written back unchanged.
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  return ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}
}  // namespace

ImmutableFolder::ImmutableFolder(const std::filesystem::path& folder)
    : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (fd_ >= 0 && set_immutable(fd_, true)) return;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

ImmutableFolder::~ImmutableFolder() {
  if (fd_ < 0) return;
  set_immutable(fd_, false);
  close(fd_);
}
#else
ImmutableFolder::ImmutableFolder(const std::filesystem::path&) {}
ImmutableFolder::~ImmutableFolder() = default;
#endif

}  // namespace trelm::testing
