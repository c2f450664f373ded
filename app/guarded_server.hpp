// The HTTP server with the guards that the library lacks, all applied to a
// request before it reaches the gate: a deadline for a request's line and
// headers as a whole, a bound on their lines and bytes, a bound on a body
// whose length is not announced, and workers added as connections need them,
// so that slow or flooding clients cannot hold the page. Refusals that the
// guard writes itself carry the headers it is given. Built once at start-up;
// the server then runs its connections on its own threads.
//
// The library offers no public way to see a connection's bytes as they come,
// so the guard replaces its keep-alive loop, a private virtual
// (process_and_close_socket), and reads the protected members that loop
// uses (timeouts, keep-alive counts, the listening socket). Those are not
// the library's promise and may change in any release: the guard is written
// against exactly kGuardedHttplibVersion, Debian 12's, and the build fails on
// any other until it is checked against it. tests/app/guarded_server_test.cpp
// fails when the library stops running the guard's loop.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}  // namespace httplib

namespace trelm {

// The one version of cpp-httplib (CPPHTTPLIB_VERSION) the guard is written against.
inline constexpr std::string_view kGuardedHttplibVersion = "0.11.4";

struct ServerGuards {
  std::chrono::milliseconds head_deadline{5000};  // the request line and headers, from their first byte
  std::size_t head_lines = 100;                   // header lines after the request line
  std::size_t head_bytes = 64u << 10;             // the request line and headers
  std::size_t least_workers = 8;
  std::size_t most_workers = 256;
  // The largest body read for a method and path.
  std::size_t (*body_limit)(const std::string& method, const std::string& path) = nullptr;
  // Called once a request's reply is written, on the worker that served it,
  // holding no lock: work that must not delay the reply. `status` is the
  // reply's, as written (0 when none was).
  void (*after_reply)(const std::string& method, const std::string& path, int status) = nullptr;
  // Headers put on every refusal the guard writes itself.
  std::vector<std::pair<std::string, std::string>> refusal_headers;
};

std::unique_ptr<httplib::Server> make_guarded_server(ServerGuards guards);

// After a server of make_guarded_server is bound: lets a burst of
// connections wait to be accepted (the library's queue holds 5; the next
// ones wait a second or more to be tried again). Throws std::logic_error
// for any other server.
void allow_connection_bursts(httplib::Server& server);

}  // namespace trelm
