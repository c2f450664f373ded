// The built program as the robustness tests run it: started on a data folder
// with fixture sources (one browser history, one folder of desktop entries)
// so that a scan reads nothing of this machine, and the ways to speak to it:
// the page's client, and raw bytes over a socket for requests that no client
// library would send.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program.hpp"

namespace trelm::testing {

// Writes the scan fixtures under `dir` (once per folder) and starts the
// program on the data folder `data`, with usage data off and its temporary
// folder under `dir`, so that what a killed scan leaves behind goes with the
// test's folder. `env` adds NAME=VALUE entries, `arguments` more arguments
// (such as "--test-stamp" and a stamp).
std::unique_ptr<StartedProgram> start_program(const std::filesystem::path& dir, const std::filesystem::path& data,
                                              const std::vector<std::string>& env = {},
                                              const std::vector<std::string>& arguments = {});

// The reply to bytes sent on a fresh connection: status 0 when none came
// before the server closed the connection or `wait_s` seconds passed.
struct RawReply {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};
RawReply raw_exchange(int port, std::string_view request, int wait_s = 20);

// A connection that sends a request's first bytes and then says nothing.
class SilentConnection {
 public:
  SilentConnection(int port, std::string_view first_bytes);
  ~SilentConnection();
  SilentConnection(const SilentConnection&) = delete;
  SilentConnection& operator=(const SilentConnection&) = delete;
  bool connected() const { return fd_ >= 0; }
  // Sends more of the request; false once the server has closed its end.
  bool say(std::string_view bytes);
  // True once the server has closed its end (waits up to `wait_ms` for news).
  bool closed_by_server(int wait_ms);
  // Ends what this side sends, as a client that stops part way does; the
  // server's reply can still be read.
  void stop_sending();
  // The server's reply, as raw_exchange reads it; the connection is closed then.
  RawReply reply(int wait_s = 20);

 private:
  int fd_ = -1;
};

// Sends `bytes` on a fresh connection, then `filler` again and again up to
// `total` bytes in all, as fast as the server takes them; stops early when
// the server closes or refuses. Returns the bytes sent.
std::size_t flood(int port, std::string_view bytes, std::string_view filler, std::size_t total);

// Sends the signal and waits up to `wait_s` seconds for the program to end,
// leaving it to the program's own clean-up (reaping it) afterwards. The
// signal that ended it; 0 when it exited or did not end in time.
int stop_with(StartedProgram& program, int signal_number, int wait_s = 30);

// The resident and peak resident memory of a process, in KiB, from
// /proc/<pid>/status; -1 when it cannot be read.
struct Memory {
  long rss_kib = -1;
  long hwm_kib = -1;
};
Memory memory_of(pid_t pid);

// A process id that no process has: a child that has ended and been reaped.
pid_t ended_process_id();

}  // namespace trelm::testing
