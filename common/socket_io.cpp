/*
 * Thin wrappers over the platform socket calls: one set for Winsock and one for POSIX, chosen at
 * build time, each turning the integer handle back into the native one. On POSIX, waiting, reading
 * and writing retry when a signal interrupts them, and Winsock results are mapped to the same
 * 1/0/-1 and count-or-minus-one conventions. socket_address is shared by both platforms and reads
 * either end of a connection.
 */
#include "common/socket_io.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace trelm {

#ifdef _WIN32

namespace {
SOCKET native(SocketHandle socket) { return static_cast<SOCKET>(socket); }
}  // namespace

int wait_socket(SocketHandle socket, bool for_writing, int timeout_ms) {
  WSAPOLLFD ready{native(socket), static_cast<SHORT>(for_writing ? POLLWRNORM : POLLRDNORM), 0};
  int result = WSAPoll(&ready, 1, timeout_ms);
  return result > 0 ? 1 : result == 0 ? 0 : -1;
}

long receive_some(SocketHandle socket, char* buffer, std::size_t size) {
  // Winsock takes an int length, so each call is capped at 1u << 30 bytes (1 GiB); a 3 GiB buffer
  // is filled over several calls.
  int got = recv(native(socket), buffer, static_cast<int>(size > 1u << 30 ? 1u << 30 : size), 0);
  return got == SOCKET_ERROR ? -1 : got;
}

long send_some(SocketHandle socket, const char* data, std::size_t size) {
  int sent = send(native(socket), data, static_cast<int>(size > 1u << 30 ? 1u << 30 : size), 0);
  return sent == SOCKET_ERROR ? -1 : sent;
}

// Windows' SO_REUSEADDR would let another socket take the port over;
// exclusive use keeps it to this one.
void listen_alone(SocketHandle socket) {
  BOOL yes = TRUE;
  setsockopt(native(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

bool set_listen_backlog(SocketHandle socket, int backlog) { return listen(native(socket), backlog) == 0; }

void end_sending(SocketHandle socket) { shutdown(native(socket), SD_SEND); }

void close_socket(SocketHandle socket) {
  shutdown(native(socket), SD_BOTH);
  closesocket(native(socket));
}

#else

namespace {
int native(SocketHandle socket) { return static_cast<int>(socket); }
}  // namespace

int wait_socket(SocketHandle socket, bool for_writing, int timeout_ms) {
  pollfd ready{native(socket), static_cast<short>(for_writing ? POLLOUT : POLLIN), 0};
  int result = 0;
  // A signal during the wait makes poll return -1 with EINTR; the retry starts the full timeout
  // again, not what was left of it.
  do {
    result = ::poll(&ready, 1, timeout_ms);
  } while (result < 0 && errno == EINTR);
  return result > 0 ? 1 : result == 0 ? 0 : -1;
}

long receive_some(SocketHandle socket, char* buffer, std::size_t size) {
  ssize_t got = 0;
  do {
    got = ::recv(native(socket), buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  return got;
}

long send_some(SocketHandle socket, const char* data, std::size_t size) {
  ssize_t sent = 0;
  do {
    // With MSG_NOSIGNAL, a write to a peer that has closed fails with -1 (EPIPE) instead of
    // raising SIGPIPE, which ends the process by default.
    sent = ::send(native(socket), data, size, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent;
}

void listen_alone(SocketHandle socket) {
  int yes = 1;
  ::setsockopt(native(socket), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool set_listen_backlog(SocketHandle socket, int backlog) { return ::listen(native(socket), backlog) == 0; }

void end_sending(SocketHandle socket) { ::shutdown(native(socket), SHUT_WR); }

void close_socket(SocketHandle socket) {
  ::shutdown(native(socket), SHUT_RDWR);
  ::close(native(socket));
}

#endif

std::string socket_address(SocketHandle socket, bool remote, int& port) {
  port = 0;
  // sockaddr_storage is large enough for either family, so one buffer serves IPv4 and IPv6.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  sockaddr* generic = reinterpret_cast<sockaddr*>(&address);
#ifdef _WIN32
  const SOCKET handle = static_cast<SOCKET>(socket);
#else
  const int handle = static_cast<int>(socket);
#endif
  // When the lookup fails, for example getpeername on an unconnected socket, the result is an
  // empty text with port 0.
  if ((remote ? getpeername(handle, generic, &length) : getsockname(handle, generic, &length)) != 0) return "";
  // INET6_ADDRSTRLEN holds the longest text of either family. The buffer is zero-filled, so a
  // family other than these two returns an empty string.
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const sockaddr_in* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    // ntohs turns the network-order port into host order: the bytes 0x1F 0x90 become 8080.
    port = ntohs(v4->sin_port);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    port = ntohs(v6->sin6_port);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace trelm
