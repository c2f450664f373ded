/*
 * Forks a child that becomes the other account and runs a callback, then reports its exit status;
 * also names accounts, falling back to the number.
 */
#ifndef _WIN32

#include "tests/support/other_account.hpp"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace trelm::testing {

std::string account_name(uid_t uid) {
  const struct passwd* entry = ::getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

int exit_status_as_other_account(const std::function<int()>& act) {
  constexpr int kCouldNotBecomeIt = 255;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::alarm(30);
    // The group is set first, because once the user is switched the child may no longer change its
    // group.
    if (::setgid(kOtherAccount) != 0 || ::setuid(kOtherAccount) != 0) ::_exit(kCouldNotBecomeIt);
    ::_exit(act());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == kCouldNotBecomeIt ? -1 : WEXITSTATUS(status);
}

}  // namespace trelm::testing

#endif
