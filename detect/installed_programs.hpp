// The names of installed programs: from the registry's uninstall keys on
// Windows (an empty list elsewhere), or from the .desktop files of given
// folders. Plain names in the order read; detection does the matching.
// Reads only system state; safe to call from several threads at once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace trelm {

std::vector<std::string> installed_programs();

std::vector<std::string> desktop_entry_names(const std::vector<std::filesystem::path>& folders);

}  // namespace trelm
