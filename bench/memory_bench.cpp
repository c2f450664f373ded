// The memory the program keeps after its large routes, measured through the
// running program (VmRSS and VmHWM of /proc/PID/status) as a person's
// session would leave it: each request on a connection of its own, as a
// page's clicks come, so each may be served by another worker thread.
//
//   scans    ten scans in a row of a History of 1,000,000 visits over
//            50,000 URLs (750,000 in the 90-day window)
//   reports  ten reports over one 32 MiB statement (708,000 rows), every
//            catalog vendor included
//   mix      ten rounds of three clients: one scans, one uploads the
//            statement again, one makes the report, each client taking each
//            step in turn; the three one after the other ("mix"), and all
//            three at once ("mix at once"), whose peak is that of the three
//            routes together: the scan's mapped copy of the History and its
//            document, the upload's body and the report, side by side
//
// For each: VmRSS after the first and after the last, their ratio (goal:
// at most 1.25), and VmHWM over all (goal: at most 100 MiB).
//
//   memory_bench [rounds=10] [program=the trelm-audit built beside it]
//
// Built with the project, never run by the tests.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <regex>

#include "bench/bench_support.hpp"
#include "common/file_bytes.hpp"

extern char** environ;

namespace {

using namespace trelm::bench;

struct Memory {
  double rss_mib = 0;
  double hwm_mib = 0;
};

Memory memory_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  Memory memory;
  std::string key;
  long kib = 0;
  while (status >> key) {
    if (key == "VmRSS:" && status >> kib) memory.rss_mib = static_cast<double>(kib) / 1024.0;
    if (key == "VmHWM:" && status >> kib) memory.hwm_mib = static_cast<double>(kib) / 1024.0;
    std::getline(status, key);
  }
  return memory;
}

// The file's bytes; "" when it is not there yet.
std::string read_text(const fs::path& file) { return trelm::read_file_bytes(file).value_or(""); }

// The program on its own data folder, its banner read from the file its
// standard output goes to.
class Program {
 public:
  Program(const std::string& program, const fs::path& dir, const fs::path& history) {
    const fs::path out = dir / "program.out";
    std::vector<std::string> args = {program,           "--no-open",
                                     "--data",          (dir / "data").string(),
                                     "--test-history",  history.string(),
                                     "--test-apps-dir", (dir / "no-apps").string(),
                                     "--test-as-of",    kAsOf};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"TRELM_TELEMETRY_URL=off"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::string_view(*entry).starts_with("TRELM_TELEMETRY_URL=")) continue;
      environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "program.err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + program);
    const std::regex address("http://127\\.0\\.0\\.1:([0-9]+)/#t=([0-9a-f]{64})");
    for (int wait = 0; wait < 3000 && port_ == 0; ++wait) {
      std::smatch found;
      const std::string banner = read_text(out);
      if (std::regex_search(banner, found, address)) {
        port_ = std::stoi(found[1]);
        token_ = found[2];
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (port_ == 0) {
      // The destructor does not run for an object whose constructor throws.
      stop();
      throw std::runtime_error("no banner from " + program + ": " + read_text(dir / "program.err"));
    }
  }
  ~Program() { stop(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Once the work the program does after a reply (giving memory back) is
  // done: when two readings 20 ms apart agree, or after a second.
  Memory settled_memory() const {
    Memory last = memory_of(pid_);
    for (int wait = 0; wait < 50; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const Memory now = memory_of(pid_);
      if (now.rss_mib == last.rss_mib) return now;
      last = now;
    }
    return last;
  }

  // One request on a connection of its own.
  void post(const std::string& path, const std::string& body, const char* type = "application/json") const {
    httplib::Client client("127.0.0.1", port_);
    client.set_default_headers({{"Host", "127.0.0.1:" + std::to_string(port_)}, {"X-Trelm-Token", token_}});
    client.set_read_timeout(600);
    client.set_write_timeout(600);
    httplib::Result reply = client.Post(path, body, type);
    if (!reply || reply->status != 200) {
      throw std::runtime_error("POST " + path + ": " +
                               (reply ? std::to_string(reply->status) + " " + reply->body.substr(0, 200) : "no reply"));
    }
  }

 private:
  void stop() const {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  pid_t pid_ = -1;
  int port_ = 0;
  std::string token_;
};

struct Inputs {
  fs::path history;
  std::string statement;
};

void include_every_vendor(const Program& program) {
  const nlohmann::json catalog = nlohmann::json::parse(trelm::catalog_json);
  for (const nlohmann::json& vendor : catalog["vendors"]) {
    program.post("/api/add", nlohmann::json({{"name", vendor["vendor"]}}).dump());
  }
}

struct Figures {
  std::string what;
  std::vector<Memory> after;  // after each round
  double seconds = 0;
};

void print_rounds(const Figures& figures) {
  std::fprintf(stderr, "%s:", figures.what.c_str());
  for (const Memory& memory : figures.after) std::fprintf(stderr, " %.0f/%.0f", memory.rss_mib, memory.hwm_mib);
  std::fprintf(stderr, "  (VmRSS/VmHWM MiB after each, %.1f s)\n", figures.seconds);
}

Figures scans(const std::string& program_path, const Inputs& inputs, int rounds) {
  const fs::path dir = fresh_dir("memory-scans");
  Figures figures{"scans", {}, 0};
  {
    Program program(program_path, dir, inputs.history);
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
      program.post("/api/scan", R"({"apps": false})");
      figures.after.push_back(program.settled_memory());
    }
    figures.seconds = seconds_since(start);
  }
  fs::remove_all(dir);
  return figures;
}

Figures reports(const std::string& program_path, const Inputs& inputs, int rounds) {
  const fs::path dir = fresh_dir("memory-reports");
  fs::create_directories(dir / "data" / "statements");
  std::ofstream(dir / "data" / "statements" / "card.csv", std::ios::binary) << inputs.statement;
  Figures figures{"reports", {}, 0};
  {
    Program program(program_path, dir, dir / "no-history");
    include_every_vendor(program);
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
      program.post("/api/report", "{}");
      figures.after.push_back(program.settled_memory());
    }
    figures.seconds = seconds_since(start);
  }
  fs::remove_all(dir);
  return figures;
}

Figures mix(const std::string& program_path, const Inputs& inputs, int rounds, bool at_once) {
  const fs::path dir = fresh_dir("memory-mix");
  Figures figures{at_once ? "mix at once" : "mix", {}, 0};
  {
    Program program(program_path, dir, inputs.history);
    include_every_vendor(program);
    program.post("/api/statement?name=card.csv", inputs.statement, "text/csv");
    const std::function<void()> steps[3] = {
        [&] { program.post("/api/scan", R"({"apps": false})"); },
        [&] { program.post("/api/statement?name=card.csv", inputs.statement, "text/csv"); },
        [&] { program.post("/api/report", "{}"); },
    };
    const Clock::time_point start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
      // Client k takes step k + round: each client does each in turn.
      std::vector<std::thread> clients;
      std::vector<std::string> errors(3);
      for (int client = 0; client < 3; ++client) {
        clients.emplace_back([&, client] {
          try {
            steps[(client + round) % 3]();
          } catch (const std::exception& error) {
            errors[static_cast<std::size_t>(client)] = error.what();
          }
        });
        if (!at_once) clients.back().join();
      }
      for (std::thread& client : clients) {
        if (client.joinable()) client.join();
      }
      for (const std::string& error : errors) {
        if (!error.empty()) throw std::runtime_error(error);
      }
      figures.after.push_back(program.settled_memory());
    }
    figures.seconds = seconds_since(start);
  }
  fs::remove_all(dir);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const std::string program =
        argc > 2 ? std::string(argv[2])
                 : (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "trelm-audit").string();
    if (rounds < 2 || !fs::exists(program)) {
      std::cerr << "usage: memory_bench [rounds, at least 2] [trelm-audit program]\n";
      return 2;
    }
    const fs::path dir = fresh_dir("memory-bench");
    Inputs inputs;
    inputs.history = dir / "Default" / "History";
    fs::create_directories(inputs.history.parent_path());
    write_history(inputs.history, 1000000, 50000);
    inputs.statement = statement_text(kStatementRowsAt32, kStatementDescriptionsAt32);

    std::vector<Figures> all;
    all.push_back(scans(program, inputs, rounds));
    print_rounds(all.back());
    all.push_back(reports(program, inputs, rounds));
    print_rounds(all.back());
    all.push_back(mix(program, inputs, rounds, false));
    print_rounds(all.back());
    all.push_back(mix(program, inputs, rounds, true));
    print_rounds(all.back());
    std::printf("memory of %s, %d rounds each (VmRSS and VmHWM of the program, MiB)\n", program.c_str(), rounds);
    std::printf("%-11s  %12s  %12s  %7s  %10s  %6s\n", "", "RSS after 1", "RSS after n", "ratio", "HWM of all",
                "goals");
    for (const Figures& figures : all) {
      const Memory first = figures.after.front(), last = figures.after.back();
      double hwm = 0;
      for (const Memory& memory : figures.after) hwm = std::max(hwm, memory.hwm_mib);
      const bool met = last.rss_mib <= 1.25 * first.rss_mib && hwm <= 100;
      std::printf("%-11s  %12.1f  %12.1f  %7.2f  %10.1f  %6s\n", figures.what.c_str(), first.rss_mib, last.rss_mib,
                  last.rss_mib / first.rss_mib, hwm, met ? "met" : "NOT");
    }
    fs::remove_all(dir);
  } catch (const std::exception& error) {
    std::cerr << "memory_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
