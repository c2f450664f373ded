/*
 * Helpers for the robust tests that start the program against a fixed browsing-history fixture and
 * talk to its page server over raw loopback sockets. start_program writes the history and apps
 * fixtures only when the history file is missing, so later starts in the same folder reuse them.
 * It then puts its fixed arguments and environment before the caller's own. raw_exchange, flood
 * and SilentConnection each open a connection with connect_loopback and send with send_all, and
 * read_reply reads a reply and always closes the descriptor it is handed. SilentConnection keeps
 * its descriptor in fd_, which becomes -1 once it is closed or handed to read_reply, so the
 * destructor closes only a descriptor that is still open.
 */
#include "tests/robust/served_program.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/support/history_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm::testing {
namespace {

namespace fs = std::filesystem;

// The fixture visits are placed at offsets from this epoch time, so they fall on the day before
// the --test-as-of date.
constexpr double kJune29Noon = 1719662400;  // 2024-06-29T12:00:00Z

int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a send on a connection the server has closed fail with an error instead
    // of raising SIGPIPE, which would end the test process; a partial send loops on the rest.
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The reply is whole once its head and as many body bytes as it announces are in.
bool reply_complete(const std::string& received) {
  std::size_t head_end = received.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  std::smatch length;
  std::string head = received.substr(0, head_end);
  // Without a Content-Length header the reply never counts as whole, so read_reply waits until the
  // server closes or the deadline passes. With a head ending at 100 and 150 bytes received, 46
  // body bytes are in, so a length of 46 or less is complete.
  if (!std::regex_search(head, length, std::regex("\r\n[Cc]ontent-[Ll]ength: *([0-9]+)"))) return false;
  return received.size() - (head_end + 4) >= std::stoul(length[1]);
}

// Reads until the reply is whole, the server closes, or `wait_s` seconds
// pass, then closes the connection.
RawReply read_reply(int fd, int wait_s) {
  RawReply reply;
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
  char buffer[65536];
  while (!reply_complete(received) && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd, POLLIN, 0};
    // The 100 ms poll timeout makes the loop check the deadline at least that often while nothing
    // arrives.
    if (::poll(&ready, 1, 100) <= 0) continue;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  std::size_t head_end = received.find("\r\n\r\n");
  std::smatch status;
  // With no blank line after the head, the reply keeps RawReply's defaults.
  if (head_end == std::string::npos) return reply;
  reply.head = received.substr(0, head_end);
  reply.body = received.substr(head_end + 4);
  if (std::regex_search(reply.head, status, std::regex("^HTTP/1\\.[01] ([0-9]{3})")))
    reply.status = std::stoi(status[1]);
  return reply;
}

}  // namespace

std::unique_ptr<StartedProgram> start_program(const fs::path& dir, const fs::path& data,
                                              const std::vector<std::string>& env,
                                              const std::vector<std::string>& arguments) {
  const fs::path history = dir / "chrome" / "Default" / "History";
  const fs::path apps = dir / "apps";
  // The fixtures are written only on the first start in `dir`, and a later start reuses them.
  if (!fs::exists(history)) {
    write_chrome_history(history, {{"https://app.slack.com/client/T1/C2", kJune29Noon, 600},
                                   {"https://app.slack.com/client/T1/C3", kJune29Noon + 700, 300},
                                   {"https://www.hubspot.com/pricing", kJune29Noon + 60, 20},
                                   {"https://github.com/trelm/audit/pull/12", kJune29Noon + 3600, 90}});
    write_file(apps / "zoom.desktop", "[Desktop Entry]\nType=Application\nName=Zoom\n");
  }
  fs::create_directories(dir / "tmp");
  std::vector<std::string> environment = {"TMPDIR=" + (dir / "tmp").string(), "TRELM_TELEMETRY_URL=off"};
  // The caller's entries come after the defaults, as its arguments do below.
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<std::string> all_arguments = {"--no-open",      "--data",         data.string(),
                                            "--test-history", history.string(), "--test-apps-dir",
                                            apps.string(),    "--test-as-of",   "2024-06-30"};
  all_arguments.insert(all_arguments.end(), arguments.begin(), arguments.end());
  return std::make_unique<StartedProgram>(all_arguments, environment);
}

RawReply raw_exchange(int port, std::string_view request, int wait_s) {
  int fd = connect_loopback(port);
  if (fd < 0) return RawReply{};
  // A refusal may come, and the connection close, before the whole request is sent.
  send_all(fd, request);
  return read_reply(fd, wait_s);
}

SilentConnection::SilentConnection(int port, std::string_view first_bytes) : fd_(connect_loopback(port)) {
  if (fd_ >= 0 && !send_all(fd_, first_bytes)) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool SilentConnection::say(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (send_all(fd_, bytes)) return true;
  ::close(fd_);
  fd_ = -1;
  return false;
}

std::size_t flood(int port, std::string_view bytes, std::string_view filler, std::size_t total) {
  int fd = connect_loopback(port);
  if (fd < 0) return 0;
  std::size_t sent = 0;
  if (send_all(fd, bytes)) {
    sent = bytes.size();
    while (sent < total && send_all(fd, filler)) sent += filler.size();
  }
  ::close(fd);
  return sent;
}

int stop_with(StartedProgram& program, int signal_number, int wait_s) {
  if (::kill(program.pid(), signal_number) != 0) return 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_s);
  while (std::chrono::steady_clock::now() < deadline) {
    // WNOWAIT: the program's own kill() still reaps it, so its pid is never reused meanwhile.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(program.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid != 0) {
      // This returns the signal number only when the program was killed by a signal or dumped
      // core. A normal exit, a failed kill or the deadline gives 0.
      return info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED ? info.si_status : 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

SilentConnection::~SilentConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool SilentConnection::closed_by_server(int wait_ms) {
  if (fd_ < 0) return true;
  pollfd ready{fd_, POLLIN, 0};
  // A timeout counts as still open.
  if (::poll(&ready, 1, wait_ms) <= 0) return false;
  // Whatever the server says before it closes (a refusal) is read and dropped.
  char buffer[4096];
  ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
  // Bytes that arrive mean the connection is still open; only an end of stream or an error counts
  // as closed.
  if (got > 0) return false;
  ::close(fd_);
  fd_ = -1;
  return true;
}

void SilentConnection::stop_sending() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

RawReply SilentConnection::reply(int wait_s) {
  if (fd_ < 0) return RawReply{};
  const int fd = fd_;
  // read_reply closes the descriptor, so fd_ is cleared first, which keeps the destructor from
  // closing it a second time.
  fd_ = -1;
  return read_reply(fd, wait_s);
}

Memory memory_of(pid_t pid) {
  Memory memory;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") status >> memory.rss_kib;
    if (key == "VmHWM:") status >> memory.hwm_kib;
    // This skips the rest of the line, such as the "kB" unit. A field that is not found keeps
    // Memory's default.
    std::getline(status, key);
  }
  return memory;
}

pid_t ended_process_id() {
  const pid_t child = ::fork();
  // The child exits at once and is reaped, so the returned pid names a process that is no longer
  // running.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

}  // namespace trelm::testing
