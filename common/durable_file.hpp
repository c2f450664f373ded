// The platform's part of an atomic write: writing a file and forcing it to
// disk, and forcing a folder's entries to disk after a rename, so that a power
// cut leaves the old or the new file, never an empty one.
#pragma once

#include <filesystem>
#include <string_view>

namespace trelm {

// Creates or truncates the file (owner-only), writes the bytes, flushes them to
// the disk and closes it. False when any of that failed, and when the name
// holds something other than a regular file (a link, a FIFO, a folder),
// which is then left as it was.
bool write_synced(const std::filesystem::path& path, std::string_view content);

// Best effort: makes the folder's entries (a finished rename) durable.
void sync_folder(const std::filesystem::path& folder);

}  // namespace trelm
