// Opens a file (a page that forwards the browser to the app) with the
// person's default browser. Never waits for the browser and ignores every
// failure: the banner already shows the address.
#pragma once

#include <filesystem>

namespace trelm {

void open_in_browser(const std::filesystem::path& page_file);

}  // namespace trelm
