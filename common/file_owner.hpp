// Whether a folder belongs to this user: the one test of ownership, for the
// folders this program may remove or write as its own (the start-up sweep's
// history copies, the launch page's folder). Safe to call from any thread.
#pragma once

#include <filesystem>

namespace trelm {

// A real folder (not a link to one) that this user owns. On Windows, where
// the temporary folder and the data folder are the user's own, only the
// first half is tested.
bool is_folder_of_this_user(const std::filesystem::path& path);

}  // namespace trelm
