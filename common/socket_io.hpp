// The few calls on a socket that the web app makes itself: the options of its
// listening socket, and for the connection guard, waiting for a connection to
// become ready, reading and writing what is ready, naming its two ends, and
// closing it. A socket is given as the
// platform's handle widened to an integer. Safe to call from any thread, one
// thread per socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace trelm {

using SocketHandle = std::uintptr_t;

// Waits up to `timeout_ms` for the socket to have bytes to read (or, with
// `for_writing`, room to write): 1 when it is ready, 0 on a time-out, -1 on
// an error.
int wait_socket(SocketHandle socket, bool for_writing, int timeout_ms);

// At most `size` bytes that are ready: their count, 0 when the peer closed,
// -1 on an error. A signal that interrupts the call is retried.
long receive_some(SocketHandle socket, char* buffer, std::size_t size);

// Writes at most `size` bytes without raising SIGPIPE: the count written, or
// -1 on an error.
long send_some(SocketHandle socket, const char* data, std::size_t size);

// The address and port of the peer (`remote`) or of this end; empty and 0
// when the system cannot say.
std::string socket_address(SocketHandle socket, bool remote, int& port);

// For a socket about to be bound to listen: no other socket may share its
// port (Linux's SO_REUSEPORT would let a second program listen on it and take
// half the connections), while a port whose last connections wait out
// TIME_WAIT may still be bound again.
void listen_alone(SocketHandle socket);

// Lets up to `backlog` connections wait on a listening socket for accept.
bool set_listen_backlog(SocketHandle socket, int backlog);

// Tells the peer that nothing more will be sent; reading goes on.
void end_sending(SocketHandle socket);

// Ends both directions and releases the handle.
void close_socket(SocketHandle socket);

}  // namespace trelm
