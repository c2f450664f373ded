// What an earlier run, stopped or killed, may have left behind: private
// copies of browser histories in the temporary folder, and in the data
// folder the temporary files of writes cut short, staged uploads (up to
// 32 MiB each) and half-made report folders. Removed at start-up, before the
// first request, so that debris never accumulates.
#pragma once

#include <filesystem>

namespace trelm {

void remove_leftovers(const std::filesystem::path& data_dir);

}  // namespace trelm
