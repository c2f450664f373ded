/*
 * Swaps two folders in one step through Linux's renameat2 with the exchange flag, and reports
 * failure on every other system.
 */
#include "common/folder_exchange.hpp"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace trelm {

#if defined(__linux__) && defined(SYS_renameat2)

bool exchange_folders(const std::filesystem::path& first, const std::filesystem::path& second) {
  constexpr unsigned kExchange = 1u << 1;  // RENAME_EXCHANGE, Linux 3.15 on
  // AT_FDCWD resolves relative paths against the working folder; any failure, such as a missing
  // folder, gives false.
  return ::syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), kExchange) == 0;
}

#else

bool exchange_folders(const std::filesystem::path&, const std::filesystem::path&) { return false; }

#endif

}  // namespace trelm
