// What an earlier run, stopped or killed, may have left behind: private
// copies of browser histories in the temporary folder, and in the data
// folder the temporary files of writes cut short, staged uploads (up to
// 32 MiB each), half-made report folders and the page that forwarded the
// browser to the run's address. Removed at start-up, before the first
// request, so that debris never accumulates, and only by the program that
// holds the data folder's lock: a running program's files are not debris.
#pragma once

#include <filesystem>

namespace trelm {

void remove_leftovers(const std::filesystem::path& data_dir);

}  // namespace trelm
