// POST /api/statement of a 32 MiB statement against its floor, in rounds
// taking turns: the floor is a plain receiver on a socket of its own, which
// reads the body into a buffer of the announced size, writes it to a file
// with fsync, renames it, syncs the folder and counts its lines. And where
// the route's time goes, each piece alone on the same body: the receive by
// the plain receiver, and through the app's guarded server into a body
// string reserved to the announced length or into a file as it comes (as
// the route receives it), the count and charges of the written file
// (read_statement), its fsync, and the two side by side as the route runs
// them.
//
// Then, with "wide" (or alone, with "wide-only"), the upload of statements
// of about 30 MB against that of one of three columns, each through the
// route, in rounds taking turns: one of 100,000 columns (a header the reader
// refuses) and one of 4,096 (the widest it reads), each with lines of many
// widths, so that a reading that walks the header for each width shows.
// Goal: each within 1.5 times the three columns.
//
//   upload_bench [rounds=6] [wide|wide-only]
//
// Built with the project, never run by the tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <iostream>

#include "app/guarded_server.hpp"
#include "bench/bench_support.hpp"
#include "common/durable_file.hpp"
#include "discover/statement_charges.hpp"

namespace {

using namespace trelm::bench;

// The floor's file writing: fsync, rename, and the folder synced.
void write_renamed(const fs::path& path, std::string_view bytes) {
  const fs::path temporary = path.string() + ".tmp";
  if (!trelm::write_synced(temporary, bytes)) throw std::runtime_error("cannot write " + temporary.string());
  fs::rename(temporary, path);
  trelm::sync_folder(path.parent_path());
}

// The floor: one connection at a time, one request a connection. A POST to
// /receive only receives the body.
class PlainReceiver {
 public:
  explicit PlainReceiver(fs::path folder) : folder_(std::move(folder)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("the plain receiver cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~PlainReceiver() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  PlainReceiver(const PlainReceiver&) = delete;
  PlainReceiver& operator=(const PlainReceiver&) = delete;
  int port() const { return port_; }

 private:
  void serve() {
    while (!stopping_) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      answer(connection);
      ::close(connection);
    }
  }

  void answer(int connection) {
    std::string head;
    char chunk[4096];
    std::size_t head_end = std::string::npos;
    while (head_end == std::string::npos) {
      const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
      if (got <= 0) return;
      head.append(chunk, static_cast<std::size_t>(got));
      head_end = head.find("\r\n\r\n");
    }
    const std::size_t at = head.find("Content-Length: ");
    const std::size_t size = at == std::string::npos ? 0 : std::stoull(head.substr(at + 16));
    std::string body(size, '\0');
    std::size_t have = std::min(size, head.size() - head_end - 4);
    std::memcpy(body.data(), head.data() + head_end + 4, have);
    while (have < size) {
      const ssize_t got = ::recv(connection, body.data() + have, size - have, 0);
      if (got <= 0) return;
      have += static_cast<std::size_t>(got);
    }
    if (head.starts_with("POST /statement")) write_renamed(folder_ / "card.csv", body);
    long long lines = 0;
    for (char c : body) lines += c == '\n';
    const std::string reply = "{\"rows\":" + std::to_string(lines) + "}";
    const std::string whole =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(reply.size()) +
        "\r\nConnection: close\r\n\r\n" + reply;
    ::send(connection, whole.data(), whole.size(), MSG_NOSIGNAL);
  }

  fs::path folder_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The app's guarded server with two routes that only receive the body and
// drop it: one into a string reserved to the announced length, the other
// into a file as it comes, in pieces of 256 KiB, as the statement route does.
httplib::Server::HandlerWithContentReader into_memory() {
  return
      [](const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& content_reader) {
        std::string body;
        body.reserve(std::stoull(request.get_header_value("Content-Length")));
        content_reader([&body](const char* data, std::size_t size) {
          body.append(data, size);
          return true;
        });
        response.set_content(std::to_string(body.size()), "text/plain");
      };
}

httplib::Server::HandlerWithContentReader into_file(fs::path file) {
  return [file = std::move(file)](const httplib::Request&, httplib::Response& response,
                                  const httplib::ContentReader& content_reader) {
    trelm::SyncedFileWriter writer(file);
    std::string piece;
    piece.reserve(256u << 10);
    std::size_t size = 0;
    content_reader([&](const char* data, std::size_t length) {
      piece.append(data, length);
      size += length;
      if (piece.size() >= (256u << 10)) {
        writer.append(piece);
        piece.clear();
      }
      return true;
    });
    writer.append(piece);
    response.set_content(std::to_string(size), "text/plain");
  };
}

class ReceiveOnly {
 public:
  explicit ReceiveOnly(const fs::path& file) : server_(trelm::make_guarded_server(guards())) {
    server_->set_payload_max_length(64u << 20);
    server_->Post("/memory", into_memory());
    server_->Post("/file", into_file(file));
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ReceiveOnly() {
    server_->stop();
    thread_.join();
  }
  ReceiveOnly(const ReceiveOnly&) = delete;
  ReceiveOnly& operator=(const ReceiveOnly&) = delete;
  int port() const { return port_; }

 private:
  static trelm::ServerGuards guards() {
    trelm::ServerGuards guards;
    guards.body_limit = [](const std::string&, const std::string&) -> std::size_t { return 64u << 20; };
    return guards;
  }
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

// The time of one POST, which must answer 200, or 200 or 400 when `status`
// is given (and then set to what it answered).
double timed_post(int port, const std::string& path, const std::string& body, const std::string& token = "",
                  int* status = nullptr) {
  httplib::Client client("127.0.0.1", port);
  httplib::Headers headers = {{"Host", "127.0.0.1:" + std::to_string(port)}};
  if (!token.empty()) headers.emplace("X-Trelm-Token", token);
  client.set_default_headers(headers);
  client.set_read_timeout(600);
  client.set_write_timeout(600);
  const Clock::time_point start = Clock::now();
  httplib::Result reply = client.Post(path, body, "text/csv");
  const double took = seconds_since(start);
  const bool answered = reply && (reply->status == 200 || (status != nullptr && reply->status == 400));
  if (!answered) throw std::runtime_error("POST " + path + " failed");
  if (status != nullptr) *status = reply->status;
  return took;
}

template <typename Step>
double timed(Step step) {
  const Clock::time_point start = Clock::now();
  step();
  return seconds_since(start);
}

constexpr std::size_t kWideBytes = 30'000'000;

// About 30 MB of three columns: a charge a line.
std::string three_columns() {
  std::string text = "Date,Description,Amount\n";
  text.reserve(kWideBytes + 64);
  for (long long row = 0; text.size() < kWideBytes; ++row) {
    text += "2024-0" + std::to_string(1 + row % 5) + "-1" + std::to_string(row % 10) + ",SHOP " +
            std::to_string(100000 + row % 27500) + " SPRINGFIELD USA," + std::to_string(row % 400) + ".25\n";
  }
  return text;
}

// About 30 MB under a header of `columns` names, Date, Description and
// Amount first: each line a charge, followed by empty fields up to a width
// of its own, the widths stepping through 3 to `columns` and around again.
std::string wide_columns(std::size_t columns) {
  std::string text = "Date,Description,Amount";
  text.reserve(kWideBytes + columns * 8 + 64);
  for (std::size_t k = 3; k < columns; ++k) text += ",Column " + std::to_string(k);
  text += '\n';
  const std::size_t step = std::max<std::size_t>(1, columns / 4096);
  for (std::size_t row = 0, width = 3; text.size() < kWideBytes; ++row) {
    text += "2024-0" + std::to_string(1 + row % 5) + "-1" + std::to_string(row % 10) + ",SHOP " +
            std::to_string(100000 + row % 27500) + "," + std::to_string(row % 400) + ".25";
    text.append(width - 3, ',');
    text += '\n';
    width = width + step > columns ? 3 + (width + step) % columns : width + step;
  }
  return text;
}

void wide_uploads(ServedApp& served, int rounds) {
  const int port = served.app().bound_port;
  const std::string& token = served.app().page_token;
  const std::string narrow = three_columns();
  struct Wide {
    std::string what;
    std::string text;
    int status = 0;  // 400 when refused, as a header of 100,000 columns is
    std::vector<double> seconds, ratios;
  };
  Wide wide[] = {{"100,000 columns", wide_columns(100'000), 0, {}, {}},
                 {"4,096 columns", wide_columns(4096), 0, {}, {}}};
  std::vector<double> floor;
  for (int round = 0; round < rounds; ++round) {
    const double three = timed_post(port, "/api/statement?name=three.csv", narrow, token);
    floor.push_back(three);
    for (Wide& statement : wide) {
      statement.seconds.push_back(
          timed_post(port, "/api/statement?name=wide.csv", statement.text, token, &statement.status));
      statement.ratios.push_back(statement.seconds.back() / three);
    }
    std::fprintf(stderr, "  round %d: three columns %.3f s, %s %.3f s, %s %.3f s\n", round + 1, three,
                 wide[0].what.c_str(), wide[0].seconds.back(), wide[1].what.c_str(), wide[1].seconds.back());
  }
  std::printf("POST /api/statement of wide statements against one of three columns, median of %d rounds\n", rounds);
  std::printf("%-40s  %6.1f MB  %8.3f s\n", "three columns (the floor)", static_cast<double>(narrow.size()) / 1e6,
              median(floor));
  for (const Wide& statement : wide) {
    const double ratio = median(statement.seconds) / median(floor);
    std::printf("%-40s  %6.1f MB  %8.3f s  ratio %.2f (per round %.2f-%.2f)  goal 1.5: %s\n",
                (statement.what + (statement.status == 200 ? ", read" : ", refused")).c_str(),
                static_cast<double>(statement.text.size()) / 1e6, median(statement.seconds), ratio,
                *std::min_element(statement.ratios.begin(), statement.ratios.end()),
                *std::max_element(statement.ratios.begin(), statement.ratios.end()), ratio <= 1.5 ? "met" : "NOT");
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 6;
    const std::string wide = argc > 2 ? argv[2] : "";
    if (rounds <= 0 || (wide != "" && wide != "wide" && wide != "wide-only")) {
      std::cerr << "usage: upload_bench [rounds] [wide|wide-only]\n";
      return 2;
    }
    const fs::path dir = fresh_dir("upload-bench");
    if (wide == "wide-only") {
      ServedApp served(bench_options(dir, dir / "no-history"));
      wide_uploads(served, rounds);
      std::error_code ignored;
      fs::remove_all(dir, ignored);
      return 0;
    }
    fs::create_directories(dir / "floor");
    fs::create_directories(dir / "pieces");
    const std::string statement = statement_text(kStatementRowsAt32, kStatementDescriptionsAt32);
    std::fprintf(stderr, "statement: %.1f MiB\n", static_cast<double>(statement.size()) / 1048576.0);

    ServedApp served(bench_options(dir, dir / "no-history"));
    PlainReceiver floor(dir / "floor");
    ReceiveOnly receive_only(dir / "pieces" / "received.csv");
    const int app_port = served.app().bound_port;
    const std::string& token = served.app().page_token;

    std::vector<double> route, plain, ratios, plain_receive, memory, file, count, sync, write, both;
    for (int round = 0; round < rounds; ++round) {
      // Each goes first in every other round: the disk is still busy with
      // what was written just before, and neither should always pay for it.
      double r = 0, f = 0;
      if (round % 2 == 0) {
        f = timed_post(floor.port(), "/statement", statement);
        r = timed_post(app_port, "/api/statement?name=card.csv", statement, token);
      } else {
        r = timed_post(app_port, "/api/statement?name=card.csv", statement, token);
        f = timed_post(floor.port(), "/statement", statement);
      }
      route.push_back(r);
      plain.push_back(f);
      ratios.push_back(r / f);
      plain_receive.push_back(timed_post(floor.port(), "/receive", statement));
      memory.push_back(timed_post(receive_only.port(), "/memory", statement));
      file.push_back(timed_post(receive_only.port(), "/file", statement));
      const fs::path piece = dir / "pieces" / "card.csv";
      write.push_back(timed([&] { trelm::write_synced(piece, statement); }));
      count.push_back(timed([&] { trelm::read_statement(piece); }));
      // Written as the receive leaves it, not yet forced to the disk.
      const auto unsynced = [&] {
        auto writer = std::make_unique<trelm::SyncedFileWriter>(piece);
        writer->append(statement);
        return writer;
      };
      auto alone = unsynced();
      sync.push_back(timed([&] { alone->finish(); }));
      auto beside = unsynced();
      both.push_back(timed([&] {
        std::future<trelm::StatementReading> counted =
            std::async(std::launch::async, [&] { return trelm::read_statement(piece); });
        beside->finish();
        counted.get();
      }));
      std::fprintf(stderr,
                   "  round %d: route %.3f s, floor %.3f s (%.2f); receive plain %.3f, into memory %.3f, into a file "
                   "%.3f; count %.3f, fsync %.3f, both %.3f, write with fsync %.3f\n",
                   round + 1, r, f, r / f, plain_receive.back(), memory.back(), file.back(), count.back(), sync.back(),
                   both.back(), write.back());
    }
    std::printf("POST /api/statement of %.1f MiB against a plain receiver, median of %d rounds taking turns\n",
                static_cast<double>(statement.size()) / 1048576.0, rounds);
    std::printf("%-46s  %8.3f s\n", "route", median(route));
    std::printf("%-46s  %8.3f s\n", "floor (receive, fsync, rename, count lines)", median(plain));
    std::printf("%-46s  %8.2f   (per round %.2f, %.2f-%.2f)\n", "ratio of the medians", median(route) / median(plain),
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("where the route's time goes, each alone:\n");
    std::printf("%-46s  %8.3f s\n", "  receive by the plain receiver", median(plain_receive));
    std::printf("%-46s  %8.3f s\n", "  receive through the guarded server, to memory", median(memory));
    std::printf("%-46s  %8.3f s\n", "  the same, into a file as it comes (the route)", median(file));
    std::printf("%-46s  %8.3f s\n", "  count and charges of the written file", median(count));
    std::printf("%-46s  %8.3f s\n", "  fsync of the written file", median(sync));
    std::printf("%-46s  %8.3f s\n", "  count beside the fsync, as the route does", median(both));
    std::printf("%-46s  %8.3f s\n", "  (write with fsync, as the floor does)", median(write));
    if (wide == "wide") wide_uploads(served, rounds);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  } catch (const std::exception& error) {
    std::cerr << "upload_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
