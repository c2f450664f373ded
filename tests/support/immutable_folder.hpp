// A folder marked immutable for as long as the object lives: nothing in it
// can be removed or added, by root either, so a test run as root can still
// meet a folder that cannot be changed. Needs a file system that keeps the
// flag and the right to set it; holds() says whether it took.
#pragma once

#include <filesystem>

namespace trelm::testing {

class ImmutableFolder {
 public:
  explicit ImmutableFolder(const std::filesystem::path& folder);
  ~ImmutableFolder();
  ImmutableFolder(const ImmutableFolder&) = delete;
  ImmutableFolder& operator=(const ImmutableFolder&) = delete;
  bool holds() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace trelm::testing
