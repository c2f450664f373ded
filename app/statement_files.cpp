#include "app/statement_files.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "app/own_folder.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;

// The name as UTF-8, or none when it is not: on Windows a name with a lone
// surrogate does not convert, and on POSIX any bytes may make a name.
std::optional<std::string> utf8_name(const fs::path& file_name) {
  std::optional<std::string> name = found_name_utf8(file_name);
  if (name && !is_utf8(*name)) return std::nullopt;
  return name;
}

bool before_in_bytes(const StatementFile& a, const StatementFile& b) {
  return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

StatementFiles list_statement_files(const fs::path& folder) {
  StatementFiles files;
  if (!is_real_folder(folder)) return files;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return files;
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    // The entry's own kind: a link is not followed to what it names.
    std::error_code kind_error;
    if (!fs::is_regular_file(it->symlink_status(kind_error))) continue;
    std::optional<std::string> name = utf8_name(it->path().filename());
    if (name) files.push_back({std::move(*name), it->path()});
  }
  if (error) throw fs::filesystem_error("cannot list the statements", folder, error);
  std::sort(files.begin(), files.end(), before_in_bytes);
  return files;
}

bool is_statement_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

}  // namespace trelm
