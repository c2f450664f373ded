/*
 * Gives the target system's name, fixed when the program is built.
 */
#include "common/system_name.hpp"

namespace trelm {

std::string_view operating_system() {
#ifdef _WIN32
  return "windows";
#else
  return "linux";
#endif
}

}  // namespace trelm
