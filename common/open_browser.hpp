// Opens an address with the person's default browser. Never waits for the
// browser and ignores every failure: the banner already shows the address.
#pragma once

#include <string>

namespace trelm {

void open_in_browser(const std::string& address);

}  // namespace trelm
