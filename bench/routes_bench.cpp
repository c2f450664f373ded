// The routes that wait on a card statement, each against its floor, side by
// side in one run (medians of `rounds`): a generated statement of 708,000
// rows with 27,500 distinct descriptions in 32 MiB (scaled with the size
// asked for), a scan of a History of 1,000,000 visits first, every tool found
// included, then:
//
//   POST /api/statement  floor: receive the same body over HTTP, write it
//                        with fsync, rename it, count its lines
//   GET /api/state       floor: a count kept from before, over HTTP
//   POST /api/report     floor: map the statement, split each line into
//                        fields, read its date and amount, count the
//                        distinct descriptions, and write the bytes of the
//                        route's report files and state.json, each with
//                        fsync and rename
//
//   routes_bench [megabytes=32] [rounds=5]
//
// Built with the project, never run by the tests.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string_view>
#include <unordered_set>

#include "bench/bench_support.hpp"
#include "common/file_bytes.hpp"
#include "common/utf8_path.hpp"

namespace {

using namespace trelm::bench;
using nlohmann::json;

constexpr long long kRowsAt32 = kStatementRowsAt32;
constexpr long long kDescriptionsAt32 = kStatementDescriptionsAt32;

bool write_synced_file(const fs::path& path, std::string_view bytes) {
  const fs::path temporary = path.string() + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
  int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return ok;
}

// The file's bytes; "" when it is not there yet.
std::string read_whole(const fs::path& file) { return trelm::read_file_bytes(file).value_or(""); }

// The report's floor: the reading every report needs, and the writing of
// the same bytes the route wrote.
double report_floor(const fs::path& statement, const std::vector<std::pair<std::string, std::string>>& outputs,
                    const fs::path& folder, long long& distinct) {
  Clock::time_point start = Clock::now();
  int fd = ::open(statement.c_str(), O_RDONLY);
  struct stat status {};
  ::fstat(fd, &status);
  const std::size_t size = static_cast<std::size_t>(status.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) throw std::runtime_error("cannot map the statement");
  std::string_view text(static_cast<const char*>(mapped), size);
  std::unordered_set<std::string_view> descriptions;
  double total = 0;
  long long days = 0;
  std::size_t at = text.find('\n') + 1;  // past the header
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    std::string_view fields[4];
    std::size_t count = 0;
    for (std::size_t from = 0; count < 4;) {
      std::size_t comma = line.find(',', from);
      fields[count++] = line.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (count >= 3) {
      days += std::atoi(fields[0].data() + 8);  // the day of YYYY-MM-DD
      total += std::strtod(std::string(fields[2]).c_str(), nullptr);
      descriptions.insert(fields[1]);
    }
    at = end + 1;
  }
  distinct = static_cast<long long>(descriptions.size());
  ::munmap(mapped, size);
  for (const auto& [name, bytes] : outputs) {
    if (!write_synced_file(folder / name, bytes)) throw std::runtime_error("cannot write " + name);
  }
  const double took = seconds_since(start);
  if (total <= 0 || days <= 0) throw std::runtime_error("the floor read nothing");
  return took;
}

// The floors of the upload and the state view, served the way the app is.
class FloorServer {
 public:
  explicit FloorServer(fs::path folder) : folder_(std::move(folder)) {
    server_.set_payload_max_length(64u << 20);
    server_.Post("/statement", [this](const httplib::Request& request, httplib::Response& response) {
      long long lines = 0;
      for (char c : request.body) lines += c == '\n';
      bool ok = write_synced_file(folder_ / "card.csv", request.body);
      cached_lines_ = lines;
      response.set_content(ok ? "{\"rows\":" + std::to_string(lines) + "}" : "{}", "application/json");
    });
    server_.Get("/state", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content("{\"rows\":" + std::to_string(cached_lines_) + "}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_read_timeout(600);
    client_->set_write_timeout(600);
  }
  ~FloorServer() {
    server_.stop();
    thread_.join();
  }
  FloorServer(const FloorServer&) = delete;
  FloorServer& operator=(const FloorServer&) = delete;
  httplib::Client& client() { return *client_; }

 private:
  fs::path folder_;
  httplib::Server server_;
  std::thread thread_;
  std::unique_ptr<httplib::Client> client_;
  int port_ = 0;
  long long cached_lines_ = 0;
};

struct Line {
  std::string route;
  std::vector<double> time, floor;
};

double state_call(httplib::Client& client, const char* path) {
  Clock::time_point start = Clock::now();
  httplib::Result reply = client.Get(path);
  double took = seconds_since(start);
  if (!reply || reply->status != 200) throw std::runtime_error(std::string("GET ") + path + " failed");
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 32;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (megabytes <= 0 || megabytes > 32 || rounds <= 0) {
      std::cerr << "usage: routes_bench [megabytes, up to 32] [rounds]\n";
      return 2;
    }
    const double scale = megabytes / 32;
    const std::size_t bytes = static_cast<std::size_t>(megabytes * 1048576) - 64;
    const long long rows = static_cast<long long>(static_cast<double>(kRowsAt32) * scale);
    const long long descriptions =
        std::max(300LL, static_cast<long long>(static_cast<double>(kDescriptionsAt32) * scale));

    const fs::path dir = fresh_dir("routes-bench");
    fs::create_directories(dir / "Default");
    fs::create_directories(dir / "floor");
    write_history(dir / "Default" / "History", 1000000, 50000);
    const std::string statement = statement_text(rows, descriptions);
    if (statement.size() > bytes) throw std::runtime_error("the statement came out larger than asked");
    std::fprintf(stderr, "statement: %lld rows, %lld distinct descriptions, %.1f MiB\n", rows, descriptions,
                 static_cast<double>(statement.size()) / 1048576.0);

    const trelm::AppOptions options = bench_options(dir, dir / "Default" / "History");
    ServedApp served(options);
    FloorServer floor_server(dir / "floor");
    httplib::Client& client = served.client();

    httplib::Result scanned = client.Post("/api/scan", "{}", "application/json");
    if (!scanned || scanned->status != 200) throw std::runtime_error("the scan failed");
    const json tools = json::parse(scanned->body)["tools"];
    for (const json& tool : tools) {
      httplib::Result decided = client.Post(
          "/api/decide", json({{"vendor", tool["vendor"]}, {"decision", "include"}}).dump(), "application/json");
      if (!decided || decided->status != 200) throw std::runtime_error("a decision failed");
    }
    std::fprintf(stderr, "scan found %zu tools, all included\n", tools.size());

    Line upload{"POST /api/statement", {}, {}}, state{"GET /api/state", {}, {}}, report{"POST /api/report", {}, {}};
    long long distinct = 0;
    for (int round = 0; round < rounds; ++round) {
      // Each goes first in every other round: the disk is still busy with
      // what was written just before, and neither should always pay for it.
      auto upload_route = [&] {
        const Clock::time_point start = Clock::now();
        httplib::Result uploaded = client.Post("/api/statement?name=card.csv", statement, "text/csv");
        upload.time.push_back(seconds_since(start));
        if (!uploaded || uploaded->status != 200) throw std::runtime_error("the upload failed");
      };
      auto upload_floor = [&] {
        const Clock::time_point start = Clock::now();
        httplib::Result uploaded = floor_server.client().Post("/statement", statement, "text/csv");
        upload.floor.push_back(seconds_since(start));
        if (!uploaded || uploaded->status != 200) throw std::runtime_error("the floor upload failed");
      };
      if (round % 2 == 0) {
        upload_route();
        upload_floor();
      } else {
        upload_floor();
        upload_route();
      }
      Clock::time_point start;

      std::vector<double> views, cached;
      for (int i = 0; i < 9; ++i) {
        views.push_back(state_call(client, "/api/state"));
        cached.push_back(state_call(floor_server.client(), "/state"));
      }
      state.time.push_back(median(views));
      state.floor.push_back(median(cached));

      start = Clock::now();
      httplib::Result reported = client.Post("/api/report", "{}", "application/json");
      report.time.push_back(seconds_since(start));
      if (!reported || reported->status != 200) {
        throw std::runtime_error("the report failed: " + (reported
                                                              ? std::to_string(reported->status) + " " + reported->body
                                                              : std::string("no reply")));
      }
      // The same bytes as the route wrote: its four files and state.json.
      const fs::path folder = trelm::utf8_path(json::parse(reported->body)["folder"].get<std::string>());
      std::vector<std::pair<std::string, std::string>> outputs;
      for (const char* name : {"report.md", "brief-for-your-ai.md", "applications-log.csv", "audit.json"}) {
        outputs.emplace_back(name, read_whole(folder / name));
      }
      outputs.emplace_back("state.json", read_whole(options.data_dir / "state.json"));
      report.floor.push_back(
          report_floor(options.data_dir / "statements" / "card.csv", outputs, dir / "floor", distinct));
    }

    std::printf("routes over a %.1f MiB statement (%lld rows, %lld distinct descriptions), median of %d\n",
                static_cast<double>(statement.size()) / 1048576.0, rows, distinct, rounds);
    std::printf("%-22s  %10s  %10s  %7s\n", "route", "time ms", "floor ms", "ratio");
    for (const Line* line : {&upload, &state, &report}) {
      const double time = median(line->time), floor = median(line->floor);
      std::printf("%-22s  %10.2f  %10.2f  %7.2f\n", line->route.c_str(), time * 1000, floor * 1000, time / floor);
    }
    std::printf("GET /api/state under 1 ms: %s\n", median(state.time) < 0.001 ? "yes" : "NO");
    std::printf("peak memory of the bench process: %.1f MiB\n", peak_mib());
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  } catch (const std::exception& error) {
    std::cerr << "routes_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
