// The platform's part of an atomic write: writing a file and forcing it to
// disk, and forcing a folder's entries to disk after a rename, so that a power
// cut leaves the old or the new file, never an empty one.
#pragma once

#include <filesystem>
#include <string_view>

namespace trelm {

// Creates or truncates the file (owner-only), writes the bytes, flushes them to
// the disk and closes it. False when any of that failed, and, on POSIX
// systems, when the name holds something other than a regular file (a link,
// a FIFO, a folder), which is then left as it was.
bool write_synced(const std::filesystem::path& path, std::string_view content);

// The file write_synced makes, written in pieces as they come, for content
// too large to hold whole (an upload as it is received). The file can be
// read by name while it is written. One writer per thread.
class SyncedFileWriter {
 public:
  // Creates or truncates the file as write_synced does; check is_open().
  explicit SyncedFileWriter(const std::filesystem::path& path);
  ~SyncedFileWriter();  // closes the file, if finish() did not
  SyncedFileWriter(const SyncedFileWriter&) = delete;
  SyncedFileWriter& operator=(const SyncedFileWriter&) = delete;

  // The file was opened and finish() has not closed it yet.
  bool is_open() const;

  // False once any write has failed; the bytes are then not all there.
  bool append(std::string_view bytes);

  // Flushes the bytes to the disk and closes the file: true when every
  // write and the flush succeeded.
  bool finish();

 private:
  bool ok_ = true;
#ifdef _WIN32
  void* handle_ = nullptr;  // nullptr once closed, or when it could not be opened
#else
  int fd_ = -1;  // -1 once closed, or when it could not be opened
#endif
};

// Best effort: makes the folder's entries (a finished rename) durable.
void sync_folder(const std::filesystem::path& folder);

// How many times this process has asked the system to force a file's bytes
// (`files`) or a folder's entries (`folders`) to the disk, counted as each
// call is made; safe from any thread. Only the tests read it: a write that
// skipped its flush reads back the same until a power cut empties it.
struct SyncCounts {
  long files = 0;
  long folders = 0;
};
SyncCounts sync_counts();

}  // namespace trelm
