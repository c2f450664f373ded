#include "common/file_owner.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace trelm {

#ifdef _WIN32

// The temporary folder is the user's own there; a link or junction is
// still never taken for a folder.
bool is_folder_of_this_user(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  return !error && std::filesystem::is_directory(status);
}

#else

bool is_folder_of_this_user(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

#endif

}  // namespace trelm
