// Who owns a folder or a file, and whether other accounts may enter a
// folder: the one place the program asks, for the folders it removes or
// writes as its own (the start-up sweep's history copies, the launch page's
// folder) and for the data folder, which another account must not be able
// to change under the person. Safe to call from any thread.
//
// On Windows the temporary folder and the data folder under APPDATA are the
// user's own and access is a matter of the folder's access list, not of an
// owner and mode bits: there the owner and the mode are not tested (the
// answers are "this user's" and "closed").
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace trelm {

// A real folder (not a link to one) that this user owns.
bool is_folder_of_this_user(const std::filesystem::path& path);

// The account that owns what `path` names (a link is followed), when it is
// not this user: its user name where the system knows one, else its number.
// None when this user owns it or it cannot be read.
std::optional<std::string> other_owner(const std::filesystem::path& path);

// The same for a file this process holds open, by its POSIX descriptor.
std::optional<std::string> other_owner_of_open_file(int descriptor);

// Whether the folder's mode lets other accounts in: any permission for its
// group or for everyone else. False when it cannot be read.
bool is_open_to_others(const std::filesystem::path& folder);

}  // namespace trelm
