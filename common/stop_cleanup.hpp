// Folders that must not outlive the process even when it is stopped: a
// private copy of a browser history, say. While an `InUseFolder` lives, its
// folder and the named files in it are removed when the person stops the
// program (Ctrl+C, SIGTERM, SIGHUP, or closing the console on Windows),
// before the process ends the way it would have. This is the one piece of
// process-wide state in the program: a signal handler can reach nothing
// else. Every folder is registered, however many are in use at once; the
// handler allocates nothing and only unlinks known paths. Safe to use from
// any thread.
#pragma once

#include <filesystem>
#include <initializer_list>

namespace trelm {

// Installs the handlers; called once at start-up, before any InUseFolder.
void remove_in_use_folders_on_stop();

class InUseFolder {
 public:
  // `files`: the names (at most 6, each under 32 bytes) of the files the
  // folder may hold. A folder whose path is longer than 4095 characters, or
  // whose names break those bounds, is not registered: the next start's
  // sweep takes it.
  InUseFolder(const std::filesystem::path& folder, std::initializer_list<const char*> files);
  ~InUseFolder();
  InUseFolder(const InUseFolder&) = delete;
  InUseFolder& operator=(const InUseFolder&) = delete;

  // The registry's record of one folder, defined beside the registry.
  struct Slot;

 private:
  Slot* slot_ = nullptr;  // null when the folder could not be registered
};

}  // namespace trelm
