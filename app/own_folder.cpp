/*
 * Tells a real folder from a link by looking at the entry itself, never at what it names, and
 * creates a data folder only when that entry is no link.
 */
#include "app/own_folder.hpp"

#include <system_error>

#include "common/ir_error.hpp"
#include "common/utf8_path.hpp"

namespace trelm {

bool is_link(const std::filesystem::path& folder) {
  std::error_code error;
  // symlink_status does not follow the link; when it fails, the status it gives is not a link, so
  // the answer is false.
  return std::filesystem::is_symlink(std::filesystem::symlink_status(folder, error));
}

bool is_real_folder(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::symlink_status(folder, error));
}

void make_own_folder(const std::filesystem::path& folder) {
  if (is_link(folder)) {
    throw IrError(path_utf8(folder) +
                  ": this folder is a link to somewhere else, and Trelm writes only into a folder of its own, so "
                  "nothing was written");
  }
  // Already existing folders are not an error here.
  std::filesystem::create_directories(folder);
}

}  // namespace trelm
