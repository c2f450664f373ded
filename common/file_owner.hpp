// Whether a folder is one this user may sweep away as its own debris: a real
// folder (not a link to one) that this user owns. Safe to call from any
// thread.
#pragma once

#include <filesystem>

namespace trelm {

bool is_own_folder(const std::filesystem::path& path);

}  // namespace trelm
