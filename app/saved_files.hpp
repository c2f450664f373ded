// What forget takes away: everything the program saved in the data folder
// (state.json, detected.json, their temporary files, the copies of them it
// kept aside when it could not read them, uploads a crash left half-stored,
// and the statements and reports folders with all they hold),
// and nothing else the folder holds. Callers hold app.mutex.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace trelm {

// Removes all of it that can be removed, going on past what cannot, and
// returns what is still there afterwards (the saved entries of the data
// folder itself, not what they hold), in the order tried. Links are removed,
// never followed. A folder that holds anything, at a file's name
// (state.json), is not the program's file and is left, so it is returned. A staged upload for which
// `being_received` says yes, asked once the folder is listed, is an upload
// still coming and is left out.
std::vector<std::filesystem::path> remove_saved_files(
    const std::filesystem::path& data_dir,
    const std::function<bool(const std::filesystem::path&)>& being_received = nullptr);

}  // namespace trelm
