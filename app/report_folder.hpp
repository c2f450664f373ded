// A report folder written whole: its files go into a fresh folder beside it,
// are forced to disk, and only then does that folder take the report
// folder's place, replacing an earlier one of the same name (an audit in the
// same second) in one step where the system allows it. A failure or a crash
// leaves the earlier folder as it was, or its predecessor set aside under a
// ".tmp" name that `tidy_report_folders` restores. Callers hold the app's
// mutex.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace trelm {

// (file name, content) pairs.
using FolderFiles = std::vector<std::pair<std::string, std::string>>;

// `folder` holds exactly `files`, or an exception is thrown and it is as it
// was: IrError "<folder>/<name>: cannot write" when a file cannot be
// written, the file-system error when a folder cannot be made or moved.
void write_folder_atomic(const std::filesystem::path& folder, const FolderFiles& files);

// At start-up: removes the folders that writes cut short left in `reports`,
// and puts back an earlier report that was set aside when the crash came
// before its replacement was in place.
void tidy_report_folders(const std::filesystem::path& reports);

}  // namespace trelm
