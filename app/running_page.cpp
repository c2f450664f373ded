#include "app/running_page.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "app/data_folder.hpp"
#include "app/launch_file.hpp"
#include "common/file_owner.hpp"
#include "common/open_browser.hpp"
#include "common/own_file.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;

// Far more than a launch page of any address: anything larger is not one.
constexpr std::size_t kLaunchPageLimit = 64 * 1024;

// True while the running program may still write its page: nothing is at
// the page's name, and its folder is not there or is this account's own. A
// page that is there but not taken, or another account's folder, stays so.
bool page_may_still_come(const fs::path& data_dir) {
  std::error_code error;
  if (fs::symlink_status(launch_file(data_dir), error).type() != fs::file_type::not_found) return false;
  const fs::file_status folder = fs::symlink_status(launch_folder(data_dir), error);
  return folder.type() == fs::file_type::not_found || is_folder_of_this_user(launch_folder(data_dir));
}

std::optional<std::string> address_once_written(const fs::path& data_dir, const std::function<void()>& pause) {
  for (int look = 1;; ++look) {
    std::optional<std::string> address = running_page_address(data_dir);
    if (address || look >= kLooksForAComingPage || !page_may_still_come(data_dir)) return address;
    pause();
  }
}

}  // namespace

void pause_before_looking_again() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

std::optional<std::string> running_page_address(const fs::path& data_dir) {
  // The running program writes its page only into a real folder of this
  // account's, so a page found through a link, or in another account's
  // folder, is not its page.
  if (!is_folder_of_this_user(launch_folder(data_dir))) return std::nullopt;
  const std::optional<std::string> page = read_own_file(launch_file(data_dir), kLaunchPageLimit);
  if (!page) return std::nullopt;
  return launch_page_address(*page);
}

bool reach_running_page(const fs::path& data_dir, bool open_browser, std::ostream& out,
                        const std::function<void()>& pause) {
  const std::optional<std::string> address = address_once_written(data_dir, pause);
  if (!address) return false;
  const std::string running = "Trelm Audit is already running with the data folder " + path_utf8(data_dir);
  if (!open_browser) {
    out << running << ".\n"
        << "Open: " << *address << "\n"
        << std::flush;
    return true;
  }
  std::error_code error;
  const fs::path page = fs::absolute(launch_file(data_dir), error);
  if (error) return false;
  open_in_browser(page);
  out << running << "; its page was opened again.\n" << std::flush;
  return true;
}

}  // namespace trelm
