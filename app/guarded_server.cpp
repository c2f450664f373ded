#include "app/guarded_server.hpp"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/socket_io.hpp"

namespace trelm {

static_assert(std::string_view(CPPHTTPLIB_VERSION) == kGuardedHttplibVersion,
              "the guard overrides a private member of cpp-httplib: check GuardedServer against this version's "
              "Server::process_and_close_socket and the members it reads, then name the version in guarded_server.hpp");

namespace {

using Clock = std::chrono::steady_clock;

// Workers are started as connections wait for one, up to a bound, so that
// connections which hold a worker (slow clients, idle keep-alive) never
// leave the page without one; the library's pool has a fixed few.
class GrowingPool final : public httplib::TaskQueue {
 public:
  GrowingPool(std::size_t least, std::size_t most) : most_(std::max(most, least)) {
    std::lock_guard<std::mutex> lock(mutex_);
    while (threads_.size() < least && start_worker()) {
    }
  }
  ~GrowingPool() override { shutdown(); }
  GrowingPool(const GrowingPool&) = delete;
  GrowingPool& operator=(const GrowingPool&) = delete;

  void enqueue(std::function<void()> job) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
      if (jobs_.size() > idle_ && threads_.size() < most_) start_worker();
    }
    ready_.notify_one();
  }

  void shutdown() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      threads.swap(threads_);
    }
    ready_.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

 private:
  // Under the lock. A system out of threads leaves the job queued for the
  // workers there are.
  bool start_worker() {
    try {
      threads_.emplace_back([this] { work(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

int milliseconds(time_t seconds, time_t microseconds) { return static_cast<int>(seconds * 1000 + microseconds / 1000); }

// One connection's bytes, counted as the library reads them: a request's
// head (its line and headers) must come whole within the deadline and stay
// within its bounds, and a body within the limit of its route. A request
// over a bound gets the refusal from here, and the connection ends.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(SocketHandle socket, const ServerGuards& guards, int read_timeout_ms, int write_timeout_ms)
      : socket_(socket), guards_(guards), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {}

  // Whether a next request begins within `wait_ms`.
  bool request_waiting(int wait_ms) const { return begin_ < end_ || wait_socket(socket_, false, wait_ms) > 0; }

  void begin_request() {
    in_head_ = true;
    deadline_ = Clock::now() + guards_.head_deadline;
    head_bytes_ = 0;
    lines_ = 0;
    line_bytes_ = 0;
    previous_ = 0;
    body_read_ = 0;
    body_limit_ = guards_.body_limit ? guards_.body_limit("", "") : 0;
    announced_.reset();
    reply_status_ = 0;
    reply_head_.clear();
  }

  // The status of the reply to the request begun last, read from its status
  // line; 0 while none was written.
  int reply_status() const { return reply_status_; }

  // The request's head is read: its body may take `limit` bytes, and is
  // whole when `announced` bytes were read (none: the length is not known).
  void expect_body(std::size_t limit, std::optional<std::size_t> announced) {
    body_limit_ = limit;
    announced_ = announced;
  }

  // The connection can carry a next request: nothing refused, and the body,
  // when there was one, read to its announced end.
  bool ready_for_next() const { return !refused_ && announced_ && body_read_ == *announced_; }

  bool is_readable() const override { return begin_ < end_ || wait_socket(socket_, false, read_timeout_ms_) > 0; }
  bool is_writable() const override { return !refused_ && wait_socket(socket_, true, write_timeout_ms_) > 0; }

  ssize_t read(char* out, size_t size) override {
    if (refused_ || size == 0) return -1;
    if (begin_ == end_ && !fill()) return -1;
    std::size_t count = std::min(size, end_ - begin_);
    if (in_head_) {
      count = head_bytes_in(count);
      if (refused_) return -1;
    } else {
      if (count > body_limit_ - std::min(body_read_, body_limit_)) {
        refuse(413, "Payload Too Large", "the request's body is too large");
        return -1;
      }
      body_read_ += count;
    }
    std::memcpy(out, buffer_.get() + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* data, size_t size) override {
    if (!is_writable()) return -1;
    const long sent = send_some(socket_, data, size);
    if (sent > 0) note_reply(std::string_view(data, static_cast<std::size_t>(sent)));
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { ip = socket_address(socket_, true, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { ip = socket_address(socket_, false, port); }
  socket_t socket() const override { return static_cast<socket_t>(socket_); }

 private:
  // Waits for more bytes, in a head no longer than its deadline allows.
  bool fill() {
    int wait_ms = read_timeout_ms_;
    if (in_head_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
      if (left <= 0) return refuse(408, "Request Timeout", "the request's header came too slowly");
      wait_ms = static_cast<int>(std::min<long long>(wait_ms, left));
    }
    const int ready = wait_socket(socket_, false, wait_ms);
    if (ready == 0 && in_head_ && Clock::now() >= deadline_) {
      return refuse(408, "Request Timeout", "the request's header came too slowly");
    }
    if (ready <= 0) return false;
    const long got = receive_some(socket_, buffer_.get(), kBufferBytes);
    if (got <= 0) return false;
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }

  // How many of the next `count` buffered bytes belong to the head, which
  // ends with its first empty line (CR LF alone) after the request line;
  // refuses the request when they pass a bound.
  std::size_t head_bytes_in(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const char c = buffer_[begin_ + i];
      ++line_bytes_;
      if (++head_bytes_ > guards_.head_bytes) {
        refuse(431, "Request Header Fields Too Large", "the request's header is too large");
        return 0;
      }
      if (c == '\n') {
        const bool empty_line = line_bytes_ == 2 && previous_ == '\r';
        ++lines_;
        line_bytes_ = 0;
        if (lines_ > 1 && empty_line) {
          in_head_ = false;
          return i + 1;
        }
        if (lines_ > guards_.head_lines + 1) {
          refuse(431, "Request Header Fields Too Large", "the request's header is too large");
          return 0;
        }
      }
      previous_ = c;
    }
    return count;
  }

  // Reads the status from the first bytes written for a request:
  // "HTTP/1.1 " and three digits.
  void note_reply(std::string_view sent) {
    constexpr std::size_t kStatusEnd = 12;
    if (reply_status_ != 0 || reply_head_.size() >= kStatusEnd) return;
    reply_head_.append(sent.substr(0, kStatusEnd - reply_head_.size()));
    if (reply_head_.size() < kStatusEnd || !reply_head_.starts_with("HTTP/1.")) return;
    int status = 0;
    for (char c : std::string_view(reply_head_).substr(9, 3)) {
      if (c < '0' || c > '9') return;
      status = status * 10 + (c - '0');
    }
    reply_status_ = status;
  }

  // Writes the refusal itself, since the library would answer a failed read
  // with a bare 400 or nothing; every later read and write fails, so the
  // library ends the connection. Returns false, for the failed read.
  bool refuse(int status, const char* reason, const std::string& body) {
    if (refused_) return false;
    refused_ = true;
    if (reply_status_ == 0) reply_status_ = status;
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
    for (const auto& [name, value] : guards_.refusal_headers) reply += name + ": " + value + "\r\n";
    reply += "Content-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body;
    std::string_view rest = reply;
    while (!rest.empty() && wait_socket(socket_, true, write_timeout_ms_) > 0) {
      const long sent = send_some(socket_, rest.data(), rest.size());
      if (sent <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(sent));
    }
    return false;
  }

  const SocketHandle socket_;
  const ServerGuards& guards_;
  const int read_timeout_ms_;
  const int write_timeout_ms_;
  // The library asks for a few KiB at a time; a statement of tens of MiB
  // then comes in with one wait and one receive per 64 KiB, not per read.
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool refused_ = false;
  bool in_head_ = false;
  Clock::time_point deadline_{};
  std::size_t head_bytes_ = 0;
  std::size_t lines_ = 0;
  std::size_t line_bytes_ = 0;
  char previous_ = 0;
  std::size_t body_read_ = 0;
  std::size_t body_limit_ = 0;
  std::optional<std::size_t> announced_;
  std::string reply_head_;
  int reply_status_ = 0;
};

// A connection closed while the client still sends (a body refused before it
// was read) would be reset, and the client would lose the refusal before it
// read it; the rest is read and dropped first, for a bounded time.
void close_after_reading_the_rest(SocketHandle socket) {
  constexpr auto kLongest = std::chrono::seconds(2);
  constexpr int kQuietMs = 200;
  end_sending(socket);
  const auto give_up = Clock::now() + kLongest;
  char dropped[16384];
  while (Clock::now() < give_up && wait_socket(socket, false, kQuietMs) > 0 &&
         receive_some(socket, dropped, sizeof dropped) > 0) {
  }
  close_socket(socket);
}

// The body length a request announces: 0 without a body, none when it is
// sent in chunks or its Content-Length is not a plain number.
std::optional<std::size_t> announced_length(const httplib::Request& request) {
  if (request.has_header("Transfer-Encoding")) return std::nullopt;
  if (!request.has_header("Content-Length")) return 0;
  if (request.get_header_value_count("Content-Length") != 1) return std::nullopt;
  const std::string text = request.get_header_value("Content-Length");
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t length = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return length;
}

constexpr int kBurst = 512;

class GuardedServer final : public httplib::Server {
 public:
  explicit GuardedServer(ServerGuards guards) : guards_(std::move(guards)) {
    new_task_queue = [least = guards_.least_workers, most = guards_.most_workers] {
      return new GrowingPool(least, most);
    };
  }

  void allow_bursts() {
    if (svr_sock_ != INVALID_SOCKET) set_listen_backlog(static_cast<SocketHandle>(svr_sock_.load()), kBurst);
  }

 private:
  // The library's keep-alive loop, with the guarded stream kept for the
  // whole connection.
  bool process_and_close_socket(socket_t sock) override {
    const SocketHandle socket = static_cast<SocketHandle>(sock);
    GuardedStream stream(socket, guards_, milliseconds(read_timeout_sec_, read_timeout_usec_),
                         milliseconds(write_timeout_sec_, write_timeout_usec_));
    bool ok = false;
    for (std::size_t count = keep_alive_max_count_; count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
      if (!stream.request_waiting(static_cast<int>(keep_alive_timeout_sec_ * 1000))) break;
      stream.begin_request();
      bool closed = false;
      std::string method, path;
      ok = process_request(stream, count == 1, closed, [&](httplib::Request& request) {
        const std::size_t limit = guards_.body_limit ? guards_.body_limit(request.method, request.path)
                                                     : std::numeric_limits<std::size_t>::max();
        stream.expect_body(limit, announced_length(request));
        method = request.method;
        path = request.path;
      });
      if (guards_.after_reply && !method.empty()) guards_.after_reply(method, path, stream.reply_status());
      if (!stream.ready_for_next()) {
        close_after_reading_the_rest(socket);
        return ok;
      }
      if (!ok || closed) break;
    }
    close_socket(socket);
    return ok;
  }

  const ServerGuards guards_;
};

}  // namespace

std::unique_ptr<httplib::Server> make_guarded_server(ServerGuards guards) {
  return std::make_unique<GuardedServer>(std::move(guards));
}

void allow_connection_bursts(httplib::Server& server) {
  auto* guarded = dynamic_cast<GuardedServer*>(&server);
  if (guarded == nullptr) throw std::logic_error("allow_connection_bursts: not a server of make_guarded_server");
  guarded->allow_bursts();
}

}  // namespace trelm
