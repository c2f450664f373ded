#include <cctype>
#include <system_error>
#include <vector>

#include "common/file_owner.hpp"
#include "common/utf8_path.hpp"
#include "detect/history.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;

// The prefix followed by digits alone, as read_history names its folders.
bool is_copy_folder_name(const std::string& name) {
  if (!name.starts_with(kCopyFolderPrefix) || name.size() == kCopyFolderPrefix.size()) return false;
  for (std::size_t i = kCopyFolderPrefix.size(); i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

}  // namespace

void remove_leftover_copies() {
  std::error_code error;
  const fs::path temp = fs::temp_directory_path(error);
  if (error) return;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(temp, error), end; !error && it != end; it.increment(error)) {
    if (is_copy_folder_name(path_utf8(it->path().filename())) && is_own_folder(it->path())) {
      leftovers.push_back(it->path());
    }
  }
  // remove_all removes a link found inside without following it.
  for (const fs::path& folder : leftovers) fs::remove_all(folder, error);
}

}  // namespace trelm
