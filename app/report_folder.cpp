#include "app/report_folder.hpp"

#include <system_error>

#include "app/data_folder.hpp"
#include "app/own_folder.hpp"
#include "common/durable_file.hpp"
#include "common/folder_exchange.hpp"
#include "common/ir_error.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;

// Both end as temporary names do, so the start-up sweep knows them.
constexpr const char* kSetAside = ".old.tmp";

fs::path beside(const fs::path& folder, const char* suffix) {
  fs::path path = folder;
  path += suffix;
  return path;
}

}  // namespace

void write_folder_atomic(const fs::path& folder, const FolderFiles& files) {
  const fs::path parent = folder.parent_path();
  make_own_folder(parent);
  const fs::path fresh = temporary_of(folder);
  fs::remove_all(fresh);
  fs::create_directory(fresh);
  for (const auto& [name, content] : files) {
    if (!write_synced(fresh / utf8_path(name), content)) {
      std::error_code ignored;
      fs::remove_all(fresh, ignored);
      throw IrError(path_utf8(folder / utf8_path(name)) + ": cannot write");
    }
  }
  sync_folder(fresh);

  std::error_code missing;
  if (!fs::exists(fs::symlink_status(folder, missing))) {
    fs::rename(fresh, folder);
  } else if (exchange_folders(fresh, folder)) {
    std::error_code ignored;
    fs::remove_all(fresh, ignored);  // now the earlier folder
  } else {
    // Without an exchange the earlier folder is set aside first; a crash
    // between the two renames is mended at the next start.
    const fs::path earlier = beside(folder, kSetAside);
    fs::remove_all(earlier);
    fs::rename(folder, earlier);
    std::error_code failed;
    fs::rename(fresh, folder, failed);
    if (failed) {
      std::error_code ignored;
      fs::rename(earlier, folder, ignored);
      fs::remove_all(fresh, ignored);
      throw fs::filesystem_error("cannot put the report in place", fresh, folder, failed);
    }
    std::error_code ignored;
    fs::remove_all(earlier, ignored);
  }
  sync_folder(parent);
}

void tidy_report_folders(const fs::path& reports) {
  // What a linked folder names is not the program's to tidy.
  if (is_link(reports)) return;
  std::error_code error;
  std::vector<fs::path> left;
  for (fs::directory_iterator it(reports, error), end; !error && it != end; it.increment(error)) {
    if (is_temporary_name(path_utf8(it->path().filename()))) left.push_back(it->path());
  }
  for (const fs::path& path : left) {
    const std::string name = path_utf8(path.filename());
    std::error_code ignored;
    if (name.ends_with(kSetAside)) {
      const fs::path report = reports / utf8_path(name.substr(0, name.size() - std::string_view(kSetAside).size()));
      if (!fs::exists(fs::symlink_status(report, ignored))) {
        fs::rename(path, report, ignored);
        continue;
      }
    }
    fs::remove_all(path, ignored);
  }
}

}  // namespace trelm
