// Folders that must not outlive the process even when it is stopped: a
// private copy of a browser history, say. While an `InUseFolder` lives, its
// folder and the named files in it are removed when the person stops the
// program (Ctrl+C, SIGTERM, SIGHUP, or closing the console on Windows),
// before the process ends the way it would have. This is the one piece of
// process-wide state in the program: a signal handler can reach nothing
// else. Every folder is registered, however many are in use at once; the
// handler allocates nothing and only unlinks known paths. Safe to use from
// any thread.
//
// Other threads go on while the stop runs. A folder that a thread makes and
// fills meanwhile (a copy being written) would appear after the handler has
// looked, so such a folder takes its place before it is made: the stop then
// waits, at most kStopWaitMilliseconds, for its thread to see
// `stop_has_begun`, remove the folder and let go, and removes what is left.
#pragma once

#include <filesystem>
#include <initializer_list>

namespace trelm {

// Installs the handlers; called once at start-up, before any InUseFolder.
void remove_in_use_folders_on_stop();

// True once a stop has begun: a thread that works in a folder it made should
// end that work, remove the folder and let it go.
bool stop_has_begun();

// How long a stop waits for the threads that make or fill folders.
inline constexpr int kStopWaitMilliseconds = 2000;

class InUseFolder {
 public:
  // `files`: the names (at most 6, each under 32 bytes) of the files the
  // folder may hold. A folder whose path is longer than 4095 characters, or
  // whose names break those bounds, is not registered: the next start's
  // sweep takes it.
  //
  // This one registers a folder that already exists and stays for as long
  // as this object lives; a stop removes it without waiting for anyone.
  InUseFolder(const std::filesystem::path& folder, std::initializer_list<const char*> files);
  // This one takes the place of a folder this thread is about to make and
  // fill, before it exists; check `may_make`, make the folder, then `hold`
  // it. A stop waits for this object to end (see above).
  explicit InUseFolder(std::initializer_list<const char*> files);
  // Lets the folder go: remove it before.
  ~InUseFolder();
  InUseFolder(const InUseFolder&) = delete;
  InUseFolder& operator=(const InUseFolder&) = delete;

  // False when a stop had begun by the time the place was taken (or none
  // could be): then make no folder.
  bool may_make() const { return may_make_; }
  // Registers the folder this thread has just made: from here on a stop
  // removes it.
  void hold(const std::filesystem::path& folder);

  // The registry's record of one folder, defined beside the registry.
  struct Slot;

 private:
  Slot* slot_ = nullptr;  // null when the folder could not be registered
  bool may_make_ = false;
};

}  // namespace trelm
