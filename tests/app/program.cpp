/*
 * Runs the program under test, TRELM_PROGRAM, as a child process with an edited environment and
 * collects what it prints. spawn starts the child with stdin from /dev/null and stdout and stderr
 * on pipes. pump drains both pipes in short polls, and wait_status reaps the child. run_program
 * runs the child to exit or a 30-second limit. StartedProgram keeps the child running, reads its
 * output on request and kills it on kill() or destruction.
 */
#include "tests/app/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace trelm::testing {
namespace {

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int& out_fd, int& err_fd) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  // The child drops its copies of the read ends, so only the parent reads the pipes.
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

  // argv[0] is the program path, followed by the caller's arguments. argv points into all_args,
  // which stays alive through posix_spawn.
  std::vector<std::string> all_args = {TRELM_PROGRAM};
  all_args.insert(all_args.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all_args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The parent's environment, with each NAME=VALUE of `env` replacing its
  // namesake and each bare NAME removing it.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const std::string& change : env) {
    std::string name = change.substr(0, change.find('='));
    // Matching on NAME= removes only exact namesakes. For example, {"HOME=/tmp", "LANG"} replaces
    // HOME and drops LANG but leaves LANGUAGE.
    std::erase_if(environment, [&](const std::string& e) { return e.compare(0, name.size() + 1, name + "=") == 0; });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, TRELM_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write ends so that each read end reports end of file once the child
  // exits; without this, pump would never see both pipes close.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) throw std::runtime_error("cannot start " TRELM_PROGRAM);
  out_fd = out_pipe[0];
  err_fd = err_pipe[0];
  return pid;
}

// Reads what is ready on the descriptors into the strings, waiting up to the
// deadline; returns false when both have closed.
bool pump(int out_fd, std::string& out, int err_fd, std::string& err,
          std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  // Each call waits at most 100 ms, less when the deadline is nearer, and never a negative time:
  // 250 ms left gives 100, and a passed deadline gives 0.
  int wait_ms = static_cast<int>(std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
  if (poll(fds, 2, std::min(wait_ms, 100)) < 0) return false;
  bool open = false;
  char buffer[4096];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0) continue;
    // POLLHUP is read as well, so output still buffered after the child closes is drained; a read
    // of 0 bytes leaves that pipe counted as closed.
    if (fds[i].revents & (POLLIN | POLLHUP)) {
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
        open = true;
      }
    } else {
      // A pipe with nothing ready yet still counts as open.
      open = true;
    }
  }
  return open;
}

int wait_status(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // Returns the exit code, or -1 when the child ended by a signal or could not be waited for.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  ProgramResult result;
  int out_fd = -1;
  int err_fd = -1;
  pid_t pid = spawn(args, env, out_fd, err_fd);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && pump(out_fd, result.out, err_fd, result.err, deadline)) {
  }
  // On timeout the child is killed so that wait_status below cannot block; its status is then -1.
  if (std::chrono::steady_clock::now() >= deadline) ::kill(pid, SIGKILL);
  close(out_fd);
  close(err_fd);
  result.status = wait_status(pid);
  return result;
}

StartedProgram::StartedProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  pid_ = spawn(args, env, out_fd_, err_fd_);
}

StartedProgram::~StartedProgram() { kill(); }

std::string StartedProgram::read_lines(int count) {
  std::string err;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Stops at the first of three events: the output so far holds count newlines, the 30-second
  // deadline passes, or both pipes close. Stderr is drained into a local string and dropped.
  while (std::count(out_.begin(), out_.end(), '\n') < count && std::chrono::steady_clock::now() < deadline &&
         pump(out_fd_, out_, err_fd_, err, deadline)) {
  }
  // Returns everything read since the start, not only the lines this call waited for.
  return out_;
}

void StartedProgram::kill() {
  // Setting pid_ to -1 at the end makes a second kill, including the destructor's, do nothing.
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  wait_status(pid_);
  close(out_fd_);
  close(err_fd_);
  pid_ = -1;
}

}  // namespace trelm::testing
