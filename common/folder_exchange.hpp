// Swapping two folders in one step, where the system can: after the call
// each path names what the other named, and no moment passed in which
// either was missing. Safe to call from any thread.
#pragma once

#include <filesystem>

namespace trelm {

// True when the two folders were exchanged; false when the system has no
// such call or it failed, and nothing changed.
bool exchange_folders(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace trelm
