// An exclusive lock on one small file, which keeps a second program away
// from the folder that holds it for as long as the lock is held. The system
// drops the lock with the process's handles, however the process ends, so a
// killed program never blocks the next one. The file itself stays: it is
// never written, and removing it would let two programs lock two files of
// one name. Locks of one process exclude each other too. Safe to use from
// any thread.
#pragma once

#include <filesystem>
#include <string>

namespace trelm {

class FolderLock {
 public:
  enum class Outcome {
    held,         // this object holds the lock
    busy,         // another program (or another FolderLock) holds it
    cannot_open,  // the file could not be created or opened, is no regular file, or the system has no lock for it
    other_owner   // the file belongs to another account, which could take it away while the lock is held
  };

  // Opens `file` (created owner-only when missing) and tries once to lock it;
  // never waits, not even on a FIFO put at its name. A link is not followed.
  // The owner is not tested on Windows (common/file_owner.hpp).
  explicit FolderLock(const std::filesystem::path& file);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  Outcome outcome() const { return outcome_; }
  // With other_owner: the account that owns the file, by its user name where
  // the system knows one, else by its number.
  const std::string& owner() const { return owner_; }

 private:
  Outcome outcome_ = Outcome::cannot_open;
  std::string owner_;
  // The platform's handle, widened to an integer; -1 when none is open.
  long long handle_ = -1;
};

}  // namespace trelm
