// Reading a small file that this account wrote for itself alone, such as the
// page that forwards the browser to a running program: what it says may be
// trusted only when no other account could have put it there. Safe from any
// thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace trelm {

// The bytes of `path` when it is a regular file (not a link to one) that is
// at most `limit` bytes long and, on POSIX systems, is owned by this account
// with no permission for any other; on Windows, where the account's own
// folders keep other accounts out, not a link or junction. Nothing otherwise,
// or when it cannot be read. Never waits on a FIFO put at the name.
std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit);

}  // namespace trelm
