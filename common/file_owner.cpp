#include "common/file_owner.hpp"

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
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

// No owner is tested on Windows (see the header).
std::optional<std::string> other_owner(const std::filesystem::path&) { return std::nullopt; }
std::optional<std::string> other_owner_of_open_file(int) { return std::nullopt; }

// Windows keeps no mode bits: the library shows every folder as open to all.
bool is_open_to_others(const std::filesystem::path&) { return false; }

#else

namespace {

// The user name of `uid` where the account database has one, else the number.
std::string account_shown(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return found->pw_name;
  }
  return std::to_string(uid);
}

std::optional<std::string> other_owner_in(const struct stat& status) {
  if (status.st_uid == ::geteuid()) return std::nullopt;
  return account_shown(status.st_uid);
}

}  // namespace

bool is_folder_of_this_user(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

std::optional<std::string> other_owner(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return other_owner_in(status);
}

std::optional<std::string> other_owner_of_open_file(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) return std::nullopt;
  return other_owner_in(status);
}

bool is_open_to_others(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return false;
  return (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

#endif

}  // namespace trelm
