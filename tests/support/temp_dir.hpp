// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes. Also small file helpers for fixtures.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace trelm::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `content` as raw bytes, creating parent folders.
void write_file(const std::filesystem::path& path, std::string_view content);

// The file's raw bytes; "" when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The names of the entries right in the folder, only those that start with
// `prefix` when one is given; none when the folder is missing.
std::set<std::string> names_in(const std::filesystem::path& folder, std::string_view prefix = {});

// Every entry under the folder, as paths relative to it; none when it is missing.
std::set<std::string> entries_under(const std::filesystem::path& folder);

}  // namespace trelm::testing
