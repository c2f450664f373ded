// A Unix socket bound at a path for as long as the object lives: an entry
// of a kind no program writes as a file, for tests of what reads folders.
// POSIX only.
#pragma once

#include <filesystem>

namespace trelm::testing {

class BoundSocket {
 public:
  explicit BoundSocket(const std::filesystem::path& path);
  ~BoundSocket();
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  // False when the socket could not be made or bound (a path too long for one, say).
  bool bound() const { return bound_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

}  // namespace trelm::testing
