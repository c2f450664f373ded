/*
 * Starts the program under test with pipes on its standard output and error and the null device on
 * standard input, through posix_spawn or CreateProcessW. run_program pumps both pipes into strings
 * until they close or 30 seconds pass. It kills the child on timeout, then reaps its exit status.
 * StartedProgram keeps the child running so a test can read its banner line by line and kill it,
 * which its destructor also does. read_address takes the port and token from that banner, and
 * page_client builds an HTTP client that sends them.
 */
#include "tests/support/program.hpp"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which declares what these use.
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <regex>
#include <stdexcept>

#include "common/process_text.hpp"

#ifndef _WIN32
// Read in spawn to copy the parent's environment into the child's.
extern char** environ;
#endif

namespace trelm::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The child's environment: the parent's, with each NAME=VALUE of `env`
// replacing its namesake and each bare NAME removing it. `same_name` says
// whether an entry of the parent's names NAME.
template <typename SameName>
std::vector<std::string> changed_environment(std::vector<std::string> environment, const std::vector<std::string>& env,
                                             SameName same_name) {
  for (const std::string& change : env) {
    // A change without '=' is a bare name, so "TZ" unsets TZ while "TZ=UTC" replaces it.
    std::string name = change.substr(0, change.find('='));
    // Every earlier entry of that name goes first, including one pushed by an earlier change, so
    // the last change to a name wins.
    std::erase_if(environment, [&](const std::string& entry) { return same_name(entry, name); });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  return environment;
}

// Clamped at zero, so a passed deadline makes the waits return at once instead of getting a
// negative timeout.
int milliseconds_left(Clock::time_point deadline) {
  return static_cast<int>(
      std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

#ifdef _WIN32

// The process handle travels in the header's pid_t, which is 64 bits wide on
// 64-bit Windows; the pipes' read ends as C library descriptors.
static_assert(sizeof(pid_t) >= sizeof(HANDLE));
// Goes through intptr_t both ways, so as_handle returns the very handle that as_pid was given.
pid_t as_pid(HANDLE process) { return static_cast<pid_t>(reinterpret_cast<std::intptr_t>(process)); }
HANDLE as_handle(pid_t pid) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(pid)); }

// One argument as the C runtime's command-line parser reads it back: quoted,
// with backslashes doubled only where they come before a quote.
void append_quoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // n backslashes before a quote become 2n+1: n pairs stand for the backslashes themselves and
    // one escapes the quote.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  // Backslashes still pending come right before the closing quote, so all of them are doubled.
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::vector<std::string> parent_environment() {
  std::vector<std::string> environment;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a run of NUL-terminated entries that ends with an empty one.
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    // Entries such as "=C:=C:\..." keep the current folder of each drive.
    if (entry[0] != L'=') environment.push_back(narrow(entry));
  }
  FreeEnvironmentStringsW(block);
  return environment;
}

bool same_name_ignoring_case(const std::string& entry, const std::string& name) {
  // The name must be followed by '=' in the entry, so PATH does not match PATHEXT=...; names are
  // compared ignoring case.
  if (entry.size() <= name.size() || entry[name.size()] != '=') return false;
  return CompareStringOrdinal(widen(entry.substr(0, name.size())).c_str(), -1, widen(name).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int& out_fd, int& err_fd) {
  // The pipes are created inheritable so that the child can receive the write ends as its standard
  // handles.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherited, 0) || !CreatePipe(&err_read, &err_write, &inherited, 0)) {
    throw std::runtime_error("pipe");
  }
  // Only the write ends pass to the child; the parent keeps the read ends to itself.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE null_input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);

  // The program is named directly, and it is also quoted as the command line's first word, where
  // the child finds its argv[0].
  const std::wstring program = widen(TRELM_PROGRAM);
  std::wstring command_line;
  append_quoted(command_line, program);
  for (const std::string& arg : args) {
    command_line += L' ';
    append_quoted(command_line, widen(arg));
  }
  std::wstring block;
  for (const std::string& entry : changed_environment(parent_environment(), env, same_name_ignoring_case)) {
    block += widen(entry);
    block += L'\0';
  }
  // A second NUL ends the block, which holds wide characters as CREATE_UNICODE_ENVIRONMENT
  // declares.
  block += L'\0';

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  BOOL started =
      CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), nullptr, &startup, &process);
  // The parent's copies of the write ends are closed so that the read ends can report end of file
  // once the child's copies close.
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (null_input != INVALID_HANDLE_VALUE) CloseHandle(null_input);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    throw std::runtime_error("cannot start " TRELM_PROGRAM);
  }
  // Only the process handle is kept; it travels as the pid and wait_status closes it.
  CloseHandle(process.hThread);
  // Each descriptor takes ownership of its pipe handle, so _close in close_fd closes the handle as
  // well.
  out_fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(out_read), _O_RDONLY | _O_BINARY);
  err_fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(err_read), _O_RDONLY | _O_BINARY);
  return as_pid(process.hProcess);
}

// Reads what is ready on the descriptors into the strings, waiting up to the
// deadline; returns false when both have closed. Windows pipes cannot be
// polled, so each is peeked and the wait is a short sleep.
bool pump(int out_fd, std::string& out, int err_fd, std::string& err, Clock::time_point deadline) {
  bool open = false;
  bool got_any = false;
  char buffer[4096];
  const int fds[2] = {out_fd, err_fd};
  for (int i = 0; i < 2; ++i) {
    HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(fds[i]));
    DWORD available = 0;
    // PeekNamedPipe fails once the write end is gone, and that pipe then counts as closed.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) continue;  // closed
    open = true;
    if (available == 0) continue;
    DWORD got = 0;
    // Reading no more than is available keeps ReadFile from blocking.
    if (ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) && got > 0) {
      (i == 0 ? out : err).append(buffer, got);
      got_any = true;
    }
  }
  // It sleeps only when a pipe is still open and nothing came, for 10 ms at most or what is left
  // before the deadline.
  if (open && !got_any) Sleep(static_cast<DWORD>(std::min(milliseconds_left(deadline), 10)));
  return open;
}

int wait_status(pid_t pid) {
  HANDLE process = as_handle(pid);
  // Waits without limit; run_program calls terminate first when its deadline passes.
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  bool known = GetExitCodeProcess(process, &code) != 0;
  CloseHandle(process);
  return known ? static_cast<int>(code) : -1;
}

// Ends the process with the status that wait_status reads as -1, like a
// killed POSIX child.
void terminate(pid_t pid) { TerminateProcess(as_handle(pid), static_cast<UINT>(-1)); }

void close_fd(int fd) { _close(fd); }

#else

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int& out_fd, int& err_fd) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads standard input from /dev/null and writes its output into the pipes' write
  // ends; its copies of the read ends are closed.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  posix_spawn_file_actions_addclose(&actions, err_pipe[0]);

  // all_args owns the strings that argv points into, so it must live until posix_spawn returns.
  std::vector<std::string> all_args = {TRELM_PROGRAM};
  all_args.insert(all_args.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all_args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::vector<std::string> parent;
  for (char** entry = environ; *entry != nullptr; ++entry) parent.emplace_back(*entry);
  std::vector<std::string> environment =
      changed_environment(parent, env, [](const std::string& entry, const std::string& name) {
        // Matches NAME= as a prefix, so PATH does not match PATHEXT=...; case counts here.
        return entry.compare(0, name.size() + 1, name + "=") == 0;
      });
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, TRELM_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write ends lets read() return 0 once the child's copies close.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) throw std::runtime_error("cannot start " TRELM_PROGRAM);
  out_fd = out_pipe[0];
  err_fd = err_pipe[0];
  return pid;
}

// Reads what is ready on the descriptors into the strings, waiting up to the
// deadline; returns false when both have closed.
bool pump(int out_fd, std::string& out, int err_fd, std::string& err, Clock::time_point deadline) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  // Each call waits 100 ms at most, so the caller checks its deadline often; a poll error stops
  // the pumping.
  if (poll(fds, 2, std::min(milliseconds_left(deadline), 100)) < 0) return false;
  bool open = false;
  char buffer[4096];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0) continue;
    // POLLHUP is read as well, because data may still be buffered; a read of 0 then means end of
    // file and leaves that pipe out of `open`.
    if (fds[i].revents & (POLLIN | POLLHUP)) {
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(got));
        open = true;
      }
    } else {
      // No event means nothing has come yet, and the pipe still counts as open.
      open = true;
    }
  }
  return open;
}

int wait_status(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A child ended by a signal, such as the SIGKILL from terminate, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void terminate(pid_t pid) { ::kill(pid, SIGKILL); }

void close_fd(int fd) { close(fd); }

#endif

}  // namespace

ProgramResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  ProgramResult result;
  int out_fd = -1;
  int err_fd = -1;
  pid_t pid = spawn(args, env, out_fd, err_fd);
  // The 30 seconds cover the whole run, not each read.
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline && pump(out_fd, result.out, err_fd, result.err, deadline)) {
  }
  // If the loop ended because the deadline passed, the child is killed first, so that wait_status
  // cannot block on a hung child.
  if (Clock::now() >= deadline) terminate(pid);
  close_fd(out_fd);
  close_fd(err_fd);
  result.status = wait_status(pid);
  return result;
}

StartedProgram::StartedProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  pid_ = spawn(args, env, out_fd_, err_fd_);
}

StartedProgram::~StartedProgram() { kill(); }

// Counts newlines across all of out_, output of earlier calls included. It returns all of out_,
// which may hold more than `count` lines because reads take up to 4096 bytes at a time. Standard
// error goes into a local string that is then dropped.
std::string StartedProgram::read_lines(int count) {
  std::string err;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (std::count(out_.begin(), out_.end(), '\n') < count && Clock::now() < deadline &&
         pump(out_fd_, out_, err_fd_, err, deadline)) {
  }
  return out_;
}

void StartedProgram::kill() {
  // A pid_ of -1 marks a child already ended, so a second call, such as the destructor's after
  // kill(), does nothing.
  if (pid_ < 0) return;
  terminate(pid_);
  // The killed child is reaped before its pipes are closed.
  wait_status(pid_);
  close_fd(out_fd_);
  close_fd(err_fd_);
  pid_ = -1;
}

PageAddress read_address(StartedProgram& program) {
  // The banner is looked for in the first four lines of standard output.
  std::string banner = program.read_lines(4);
  std::smatch match;
  PageAddress address;
  // When nothing matches, for instance because the program exited before printing, port stays 0
  // and the token stays empty.
  if (std::regex_search(banner, match, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/#t=([0-9a-f]{64})"))) {
    address.port = std::stoi(match[1]);
    address.token = match[2];
  }
  return address;
}

std::unique_ptr<httplib::Client> page_client(const PageAddress& address) {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", address.port);
  // Host names the IP and port, and every request carries the token in X-Trelm-Token.
  client->set_default_headers(
      {{"Host", "127.0.0.1:" + std::to_string(address.port)}, {"X-Trelm-Token", address.token}});
  // The timeouts are given in seconds.
  client->set_connection_timeout(10);
  client->set_read_timeout(60);
  client->set_write_timeout(30);
  return client;
}

}  // namespace trelm::testing
