// The statements being received now. An upload is written as it comes into
// a staged file of its own in the data folder, before its route takes
// app.mutex: a slow sender then holds up no other route, and a statement of
// tens of MiB is never held in memory. The file waits beside the statements
// folder, not in it, until its rows are counted, so one left by a crash is
// never listed or read as a statement (the next start removes it).
//
// Forget, which runs under app.mutex while an upload may still be coming,
// leaves these files be: their upload is stored once it takes the lock,
// after the forget, as an upload sent after the forget would be. Has a lock
// of its own, taken alone or inside app.mutex, never around it.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "common/durable_file.hpp"

namespace trelm {

class IncomingUploads {
 public:
  // A staged path for the statement `file` that no upload now received
  // uses, kept as in use until release(): ".incoming-<file>", or
  // ".incoming-<n>-<file>" beside a busy one. It ends as the stored name
  // does, so the row reader reads it as it will read the stored statement.
  std::filesystem::path claim(const std::filesystem::path& data_dir, const std::string& file);
  void release(const std::filesystem::path& staged);
  bool in_use(const std::filesystem::path& staged) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> claimed_;
};

// One upload's staged file, from its first byte until it is stored or
// dropped; on every way out but move_to, the file is removed.
class IncomingUpload {
 public:
  IncomingUpload(IncomingUploads& uploads, const std::filesystem::path& data_dir, const std::string& file);
  ~IncomingUpload();
  IncomingUpload(const IncomingUpload&) = delete;
  IncomingUpload& operator=(const IncomingUpload&) = delete;

  const std::filesystem::path& path() const { return path_; }
  SyncedFileWriter& file() { return *file_; }

  void discard();
  void move_to(const std::filesystem::path& target);

 private:
  IncomingUploads& uploads_;
  const std::filesystem::path path_;
  std::optional<SyncedFileWriter> file_;  // closed before the file is removed, as Windows needs
  bool staged_ = true;
};

}  // namespace trelm
