// An exclusive lock on one small file, which keeps a second program away
// from the folder that holds it for as long as the lock is held. The system
// drops the lock with the process's handles, however the process ends, so a
// killed program never blocks the next one. The file itself stays: it is
// never written, and removing it would let two programs lock two files of
// one name. Locks of one process exclude each other too. Safe to use from
// any thread.
#pragma once

#include <filesystem>

namespace trelm {

class FolderLock {
 public:
  enum class Outcome {
    held,        // this object holds the lock
    busy,        // another program (or another FolderLock) holds it
    cannot_open  // the file could neither be created nor opened, or the system has no lock for it
  };

  // Opens `file` (created owner-only when missing) and tries once to lock it;
  // never waits.
  explicit FolderLock(const std::filesystem::path& file);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  Outcome outcome() const { return outcome_; }

 private:
  Outcome outcome_ = Outcome::cannot_open;
  // The platform's handle, widened to an integer; -1 when none is open.
  long long handle_ = -1;
};

}  // namespace trelm
