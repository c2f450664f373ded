// The programs that Windows lists as installed: the "DisplayName" of every
// entry of the registry's uninstall keys, in both hives and both registry
// views, in the order read. Elsewhere there is no such list and it is empty.
// Safe to call from several threads at once.
#pragma once

#include <string>
#include <vector>

namespace trelm {

std::vector<std::string> registry_program_names();

}  // namespace trelm
