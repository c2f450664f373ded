#include "common/durable_file.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/regular_file_open.hpp"
#endif

namespace trelm {

#ifdef _WIN32

bool write_synced(const std::filesystem::path& path, std::string_view content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < content.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1u << 30));
    DWORD done = 0;
    ok = WriteFile(file, content.data() + written, chunk, &done, nullptr) != 0;
    written += done;
  }
  ok = ok && FlushFileBuffers(file) != 0;
  return CloseHandle(file) != 0 && ok;
}

void sync_folder(const std::filesystem::path&) {
  // MoveFileEx already records the rename durably on NTFS.
}

#else

bool write_synced(const std::filesystem::path& path, std::string_view content) {
  // Only a regular file of the folder's own is written: a link put at the
  // name would carry the bytes elsewhere, and a FIFO would hold the writer
  // until someone reads it.
  const int fd = open_regular_file(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool ok = true;
  std::size_t written = 0;
  while (ok && written < content.size()) {
    ssize_t done = ::write(fd, content.data() + written, content.size() - written);
    if (done < 0 && errno == EINTR) continue;
    ok = done > 0;
    if (ok) written += static_cast<std::size_t>(done);
  }
  ok = ok && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

#endif

}  // namespace trelm
