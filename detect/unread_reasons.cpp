/*
 * Maps each Unread kind to the words the scan shows after the browser, profile and colon; only
 * too_long uses the deadline.
 */
#include "detect/unread_reasons.hpp"

namespace trelm {

std::string unread_reason(Unread why, int deadline_seconds) {
  switch (why) {
    case Unread::none:
      return "";
    case Unread::no_temporary_folder:
      return "Trelm found no temporary folder to copy it to";
    case Unread::not_copied:
      return "Trelm couldn't make a copy of it to read";
    case Unread::locked:
      return "locked by the browser: close the browser and scan again";
    case Unread::not_permitted:
      return "its permissions don't let this account read it";
    case Unread::too_large:
      // The 2 GiB is kLargestHistoryBytes, 2 << 30 bytes.
      return "larger than 2 GiB, which no browser's history is";
    case Unread::sparse:
      return "the file claims far more bytes than it holds on the disk, which no browser's history does";
    case Unread::damaged:
      return "the file is damaged";
    case Unread::unknown_layout:
      return "it doesn't hold the tables of this browser's history";
    case Unread::older_version:
      return "written by a browser version older than those Trelm reads";
    case Unread::not_plain_tables:
      return "it holds queries or computed columns where a browser keeps plain tables, and Trelm doesn't run them";
    case Unread::too_long:
      return "reading it took longer than " + std::to_string(deadline_seconds) + " seconds";
    case Unread::stopping:
      return "Trelm was stopped while reading it";
  }
  // Reached only by a value that names no enumerator, such as one cast from an integer; it gets
  // the same empty text as none.
  return "";
}

}  // namespace trelm
