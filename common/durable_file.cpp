#include "common/durable_file.hpp"

#include <atomic>

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/regular_file_open.hpp"
#endif

namespace trelm {

namespace {
// The calls that force bytes to the disk, for sync_counts.
std::atomic<long> files_synced{0};
std::atomic<long> folders_synced{0};
}  // namespace

SyncCounts sync_counts() { return SyncCounts{files_synced.load(), folders_synced.load()}; }

bool write_synced(const std::filesystem::path& path, std::string_view content) {
  SyncedFileWriter file(path);
  return file.is_open() && file.append(content) && file.finish();
}

#ifdef _WIN32

namespace {
bool counted_flush(HANDLE file) {
  files_synced.fetch_add(1);
  return FlushFileBuffers(file) != 0;
}
}  // namespace

SyncedFileWriter::SyncedFileWriter(const std::filesystem::path& path) {
  // Others may read it by name while it is written, as the row count does.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) handle_ = file;
}

SyncedFileWriter::~SyncedFileWriter() {
  if (is_open()) CloseHandle(static_cast<HANDLE>(handle_));
}

bool SyncedFileWriter::is_open() const { return handle_ != nullptr; }

bool SyncedFileWriter::append(std::string_view bytes) {
  std::size_t written = 0;
  while (ok_ && is_open() && written < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD done = 0;
    ok_ = WriteFile(static_cast<HANDLE>(handle_), bytes.data() + written, chunk, &done, nullptr) != 0;
    written += done;
  }
  return ok_ && is_open();
}

bool SyncedFileWriter::finish() {
  if (!is_open()) return false;
  const HANDLE file = static_cast<HANDLE>(handle_);
  handle_ = nullptr;
  ok_ = ok_ && counted_flush(file);
  return CloseHandle(file) != 0 && ok_;
}

void sync_folder(const std::filesystem::path&) {
  // MoveFileEx already records the rename durably on NTFS.
}

#else

namespace {
bool counted_fsync(int fd, std::atomic<long>& count) {
  count.fetch_add(1);
  return ::fsync(fd) == 0;
}
}  // namespace

SyncedFileWriter::SyncedFileWriter(const std::filesystem::path& path) {
  // Only a regular file of the folder's own is written: a link put at the
  // name would carry the bytes elsewhere, and a FIFO would hold the writer
  // until someone reads it.
  fd_ = open_regular_file(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
}

SyncedFileWriter::~SyncedFileWriter() {
  if (is_open()) ::close(fd_);
}

bool SyncedFileWriter::is_open() const { return fd_ >= 0; }

bool SyncedFileWriter::append(std::string_view bytes) {
  std::size_t written = 0;
  while (ok_ && is_open() && written < bytes.size()) {
    const ssize_t done = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (done < 0 && errno == EINTR) continue;
    ok_ = done > 0;
    if (ok_) written += static_cast<std::size_t>(done);
  }
  return ok_ && is_open();
}

bool SyncedFileWriter::finish() {
  if (!is_open()) return false;
  const int fd = fd_;
  fd_ = -1;
  ok_ = ok_ && counted_fsync(fd, files_synced);
  return ::close(fd) == 0 && ok_;
}

void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  counted_fsync(fd, folders_synced);
  ::close(fd);
}

#endif

}  // namespace trelm
