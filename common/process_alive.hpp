// Process ids, so that a folder named by the process that uses it can be told
// apart from debris left by one that is gone. Safe to call from any thread.
#pragma once

namespace trelm {

// This process's id.
long long current_process_id();

// Whether a process with this id runs now (when in doubt, true: a folder of a
// process that may still be running is never taken from it).
bool process_is_running(long long id);

}  // namespace trelm
