// The name of the system the program was built for, as usage events carry it.
#pragma once

#include <string_view>

namespace trelm {

// "windows" or "linux".
std::string_view operating_system();

}  // namespace trelm
