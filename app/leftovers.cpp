#include "app/leftovers.hpp"

#include <optional>
#include <system_error>
#include <vector>

#include "app/data_folder.hpp"
#include "app/launch_file.hpp"
#include "app/own_folder.hpp"
#include "app/report_folder.hpp"
#include "app/statement_name.hpp"
#include "common/utf8_path.hpp"
#include "detect/leftover_copies.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;

bool is_unfinished_write(const fs::path& path) {
  if (is_staged_upload(path.filename())) return true;
  const std::optional<std::string> name = found_name_utf8(path.filename());
  return name && is_temporary_name(*name);
}

// The files (never links or folders) in `folder` that a write cut short left.
void remove_unfinished_files(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    if (is_unfinished_write(it->path()) && fs::is_regular_file(it->symlink_status(status_error))) {
      found.push_back(it->path());
    }
  }
  for (const fs::path& file : found) fs::remove(file, error);
}

}  // namespace

void remove_leftovers(const fs::path& data_dir) {
  remove_leftover_copies();
  remove_unfinished_files(data_dir);
  remove_launch_leftovers(data_dir);
  // The program never writes through a statements or reports folder that is
  // a link, so nothing in the folder it names is the program's debris.
  const fs::path statements = statements_folder(data_dir);
  if (!is_link(statements)) remove_unfinished_files(statements);
  const fs::path reports = reports_folder(data_dir);
  if (is_link(reports)) return;
  tidy_report_folders(reports);
  std::error_code error;
  for (fs::directory_iterator it(reports, error), end; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    if (fs::is_directory(it->symlink_status(status_error))) remove_unfinished_files(it->path());
  }
}

}  // namespace trelm
