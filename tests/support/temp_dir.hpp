// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes. Also small file helpers for fixtures.
#pragma once

#include <filesystem>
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

}  // namespace trelm::testing
