// The private copy a history is read from: the file, and its -wal and
// -journal files when they are there, copied into the reader's own folder.
// A file is a stranger's input, so the copy is bounded: a history longer
// than a browser's ever is, or one that claims far more bytes than it takes
// on its disk (a sparse file, whose holes a copy would write out whole), is
// refused before a byte is written, and the copy is made piece by piece,
// asking between pieces whether to give up (the read's deadline, or a stop).
// Keeps nothing; safe from several threads on different folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "detect/unread_reasons.hpp"

namespace trelm {

struct HistoryCopy {
  Unread failure = Unread::none;  // Unread::too_long when `give_up` said yes
  std::string error;              // the reader's text; empty when it gave up
};

// Copies `file` to `copy`, and `file` + "-wal" or "-journal" beside `copy`
// when they are there; a side file that fails to copy is left out. Refused
// when the three together are longer than `largest`, also when they grow
// past it as they are copied, or when one of them over 8 MiB takes less than
// a quarter of its length on the disk. `give_up` is asked before the first
// byte and after each MiB.
HistoryCopy copy_history(const std::filesystem::path& file, const std::filesystem::path& copy,
                         const std::function<bool()>& give_up, std::uintmax_t largest = kLargestHistoryBytes);

}  // namespace trelm
