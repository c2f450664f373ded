#include "tests/support/bound_socket.hpp"

// Windows has no such sockets to bind, and no test there asks for one.
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

namespace trelm::testing {

BoundSocket::BoundSocket(const std::filesystem::path& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (fd_ < 0 || text.size() >= sizeof address.sun_path) return;
  text.copy(address.sun_path, text.size());
  bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

BoundSocket::~BoundSocket() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace trelm::testing
#endif
