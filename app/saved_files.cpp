#include "app/saved_files.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "app/data_folder.hpp"
#include "app/own_folder.hpp"
#include "app/statement_name.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;

bool exists_here(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Removes `path` and, when it is a folder (not a link to one), all it
// holds. Unlike remove_all, one entry that cannot go does not stop the
// rest from going.
void remove_tree(const fs::path& path) {
  std::error_code error;
  if (is_real_folder(path)) {
    std::vector<fs::path> inside;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      inside.push_back(it->path());
    }
    for (const fs::path& entry : inside) remove_tree(entry);
  }
  fs::remove(path, error);
}

}  // namespace

std::vector<fs::path> remove_saved_files(const fs::path& data_dir,
                                         const std::function<bool(const fs::path&)>& being_received) {
  std::vector<fs::path> files;
  for (const fs::path& file : {state_file(data_dir), detection_file(data_dir)}) {
    files.push_back(file);
    files.push_back(temporary_of(file));
  }
  // An upload left half-stored by a crash is the program's too, and so is
  // a stored file it could not read and kept aside.
  std::vector<fs::path> staged;
  std::error_code error;
  for (fs::directory_iterator it(data_dir, error), end; !error && it != end; it.increment(error)) {
    if (is_staged_upload(it->path().filename())) staged.push_back(it->path());
    const std::optional<std::string> name = found_name_utf8(it->path().filename());
    if (name && is_unreadable_copy_name(*name)) files.push_back(it->path());
  }
  for (const fs::path& file : staged) {
    if (!being_received || !being_received(file)) files.push_back(file);
  }
  const fs::path folders[] = {statements_folder(data_dir), reports_folder(data_dir)};

  std::vector<fs::path> remaining;
  for (const fs::path& file : files) {
    std::error_code ignored;
    fs::remove(file, ignored);
    if (exists_here(file)) remaining.push_back(file);
  }
  for (const fs::path& folder : folders) {
    remove_tree(folder);
    if (exists_here(folder)) remaining.push_back(folder);
  }
  return remaining;
}

}  // namespace trelm
