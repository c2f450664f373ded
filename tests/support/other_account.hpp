// Another account of the computer, for the tests of what the program does
// with files that are not this account's, or that this account may not
// read. Handing a file to another account, and becoming it, take root, as
// the tests run in CI; elsewhere these tests skip themselves. POSIX only.
#pragma once

#ifndef _WIN32

#include <sys/types.h>

#include <functional>
#include <string>

namespace trelm::testing {

// The account these tests hand files to and act as: "nobody".
inline constexpr uid_t kOtherAccount = 65534;

// The account's name as the system shows it, or its number.
std::string account_name(uid_t uid);

// The exit status of `act` run in a child process as the other account;
// -1 when the child could not become it, or ended by a signal (an alarm
// ends it after 30 seconds, should `act` wait for ever).
int exit_status_as_other_account(const std::function<int()>& act);

}  // namespace trelm::testing

#endif
