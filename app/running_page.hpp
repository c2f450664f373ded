// The way back for a second start on a data folder that a running program
// holds: most often the person closed the page's tab, or started Trelm
// again to find it. The running program keeps its launch page in the data
// folder (app/launch_file.hpp), written for this account only; a second start
// sends the browser to that page, as the first start did, so the token is
// never on a command line. It reads that page and nothing else of the
// folder: no sweep, no state, and nothing written. Made on the main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace trelm {

// The address the running program's launch page forwards to, when the page
// is this account's own file, as the program wrote it; nothing when another
// account's program holds the folder, the folder cannot be read, or the page
// is not (yet, or any more) there.
std::optional<std::string> running_page_address(const std::filesystem::path& data_dir);

// How often a second start looks for a page that is not there yet: a
// program writes its page a moment after it takes the folder (once it
// listens, and its start-up sweep is done), and a start that came in between
// is let in, not refused.
inline constexpr int kLooksForAComingPage = 50;

// The pause between two of those looks, a tenth of a second.
void pause_before_looking_again();

// Opens the running program's page in the browser (`open_browser`), or
// prints its address as the banner does, with one line that says Trelm is
// already running with `data_dir`. While the page is not there yet (no file
// at its name, in no folder or one of this account's), looks again after
// each `pause`, up to kLooksForAComingPage times. False, with nothing printed
// or opened, when there is no launch page of this account's to reach the
// page by.
bool reach_running_page(const std::filesystem::path& data_dir, bool open_browser, std::ostream& out,
                        const std::function<void()>& pause);

}  // namespace trelm
