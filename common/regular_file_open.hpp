// Opening a path only when it names a regular file, on POSIX systems. The
// open itself never waits: a FIFO or a device put at the name since any
// check cannot hold the caller's thread, and it is refused once opened.
#pragma once

#ifndef _WIN32
#include <sys/types.h>

namespace trelm {

// The descriptor of the regular file at `path`, opened with `flags` (and
// `mode` when it creates the file), or -1. The file is opened without
// blocking and never as a controlling terminal; once it shows as a regular
// file, its reads and writes block as usual again.
int open_regular_file(const char* path, int flags, mode_t mode = 0);

}  // namespace trelm
#endif
