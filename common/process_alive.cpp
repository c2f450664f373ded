/*
 * Tells live process ids from stale ones with the platform's calls: Windows opens and polls the
 * process, POSIX sends signal zero.
 */
#include "common/process_alive.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace trelm {

#ifdef _WIN32

long long current_process_id() { return static_cast<long long>(GetCurrentProcessId()); }

bool process_is_running(long long id) {
  if (id <= 0 || id > 0xFFFFFFFFLL) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  // Denied access still means such a process exists, so it counts as running.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return running;
}

#else

long long current_process_id() { return static_cast<long long>(::getpid()); }

bool process_is_running(long long id) {
  if (id <= 0 || id != static_cast<long long>(static_cast<pid_t>(id))) return false;
  // EPERM likewise means a process exists under another account.
  return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM;
}

#endif

}  // namespace trelm
