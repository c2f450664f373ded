#include "detect/leftover_copies.hpp"

#include <cctype>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/file_owner.hpp"
#include "common/process_alive.hpp"
#include "common/utf8_path.hpp"
#include "detect/history.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A folder as read_history names it (the prefix, the id of the process that
// made it, "-" and digits) whose process has ended: that one can no longer be
// in use. A folder of a running process, such as another copy of the program
// in the middle of a scan, is left to it.
bool is_leftover_copy_name(const std::string& name) {
  if (!name.starts_with(kCopyFolderPrefix)) return false;
  const std::string_view rest = std::string_view(name).substr(kCopyFolderPrefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view id = rest.substr(0, dash);
  if (!all_digits(id) || id.size() > 18 || !all_digits(rest.substr(dash + 1))) return false;
  return !process_is_running(std::stoll(std::string(id)));
}

}  // namespace

void remove_leftover_copies() {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) return;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
    if (is_leftover_copy_name(path_utf8(it->path().filename())) && is_folder_of_this_user(it->path())) {
      leftovers.push_back(it->path());
    }
  }
  // remove_all removes a link found inside without following it.
  for (const fs::path& folder : leftovers) fs::remove_all(folder, error);
}

}  // namespace trelm
