// Why a history file could not be read, in kinds a person can act on, and
// the plain words the scan shows for each. The reader's own text, which
// names what SQLite or the system said, is kept beside them for whoever
// needs it. Keeps nothing; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace trelm {

enum class Unread {
  none,
  no_temporary_folder,
  not_copied,
  locked,            // the system refused to open it, as Windows does a file a running browser holds
  not_permitted,     // a POSIX system refused it: its permissions keep this account out
  too_large,         // longer than kLargestHistoryBytes
  sparse,            // it takes far less room on the disk than its length
  damaged,           // not an SQLite database, or a damaged one
  unknown_layout,    // it lacks the tables this browser's history holds
  older_version,     // it has the tables, but not every column the reader reads
  not_plain_tables,  // a view, a virtual table or a computed column in place of the browser's tables
  too_long,          // the deadline ran out
  stopping,          // the program was stopped meanwhile
};

// No browser's history comes near this; a file longer than it is refused
// before a byte is copied.
inline constexpr std::uintmax_t kLargestHistoryBytes = std::uintmax_t{2} << 30;

// The words for `why`, to follow the browser and profile and a colon;
// `deadline_seconds` is the deadline a too_long read ran out of. Empty for
// Unread::none.
std::string unread_reason(Unread why, int deadline_seconds);

}  // namespace trelm
