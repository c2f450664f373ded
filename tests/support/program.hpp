// Runs the built trelm-audit as a child process, as a person would from a
// console: with arguments, an environment, and standard input closed.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace trelm::testing {

struct ProgramResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; -1 when it did not exit normally
};

// Runs to the end (killed after 30 s).
ProgramResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// A program left running, for reading its banner.
class StartedProgram {
 public:
  explicit StartedProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Standard output up to its `count`-th line (or what came within 30 s).
  std::string read_lines(int count);
  void kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
};

// The address that a started program's banner names; port 0 when no banner came.
struct PageAddress {
  int port = 0;
  std::string token;
};
PageAddress read_address(StartedProgram& program);

// A client whose requests carry the right Host header and the page token.
std::unique_ptr<httplib::Client> page_client(const PageAddress& address);

}  // namespace trelm::testing
