// The program started where it must not take over: on a data folder that a
// running program holds, on a port that something already listens on, and
// on a data folder whose path is not UTF-8. Each such start ends at once,
// having read, swept and written nothing: on a folder in use it leads to the
// running program's page, and otherwise says why in plain words. And the page
// token, which opens the whole API, never appears on a command line that the
// program starts, where every account on the computer could read it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/robust/served_program.hpp"
#include "tests/support/other_account.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::ended_process_id;
using testing::ProgramResult;
using testing::StartedProgram;
using testing::TempDir;

// Every entry under `folder` with the content of each file, to show that
// nothing was written, changed or removed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    entries[name] = entry.is_regular_file() ? testing::read_file(entry.path()) : "(folder)";
  }
  return entries;
}

std::string already_running(const fs::path& data) {
  return "trelm-audit: Trelm Audit is already running with the data folder " + data.string() +
         "; use the page it opened, or stop it first\nPress Enter to close.\n";
}

std::string cannot_listen(int port) {
  return "trelm-audit: trelm app: couldn't listen on 127.0.0.1:" + std::to_string(port) + "\nPress Enter to close.\n";
}

// The arguments and environment with which start_program starts the
// program, for a second start that is run to its end.
std::vector<std::string> second_start_args(const fs::path& dir, const fs::path& data) {
  return {"--no-open",
          "--data",
          data.string(),
          "--test-history",
          (dir / "chrome" / "Default" / "History").string(),
          "--test-apps-dir",
          (dir / "apps").string(),
          "--test-as-of",
          "2024-06-30"};
}
std::vector<std::string> second_start_env(const fs::path& dir) {
  return {"TMPDIR=" + (dir / "tmp").string(), "TRELM_TELEMETRY_URL=off"};
}

// Runs the program with its standard input a pipe that stays open and never
// says anything, as a launcher may leave it; killed after 30 s. The exit
// status (-1 when it had to be killed) and what it wrote on standard error.
ProgramResult run_with_silent_input(const fs::path& dir, const std::vector<std::string>& args,
                                    const std::vector<std::string>& env) {
  int input[2];
  if (::pipe(input) != 0) return {};
  const std::string err_file = (dir / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all_args = {TRELM_PROGRAM};
  all_args.insert(all_args.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all_args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = env;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, TRELM_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ProgramResult result;
  if (spawned != 0) {
    ::close(input[1]);
    return result;
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  ::close(input[1]);
  result.err = testing::read_file(err_file);
  return result;
}

// A stand-in for the desktop's opener, found first on PATH: it writes its
// arguments, one a line, into `record` (whole once it exists), and, before
// them, the command lines of every process running as it runs into
// `record`.procs: the opener runs while the program that started it may still
// run, and the token must be on none of them.
std::string stand_in_path(const fs::path& dir, const fs::path& record) {
  const fs::path bin = dir / "bin";
  const std::string file = record.string();
  testing::write_file(bin / "xdg-open", "#!/bin/sh\ncat /proc/[0-9]*/cmdline > '" + file +
                                            ".procs' 2>/dev/null\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                            file + ".part'\nmv '" + file + ".part' '" + file + "'\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  return "PATH=" + bin.string() + ":/usr/bin:/bin";
}

std::string wait_for(const fs::path& record) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return testing::read_file(record);
}

// The ids of the processes running now whose command line holds `text`.
std::vector<std::string> command_lines_holding(const std::string& text) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (testing::read_file(it->path() / "cmdline").find(text) != std::string::npos) found.push_back(name);
  }
  return found;
}

std::string address_of(const testing::PageAddress& address) {
  return "http://127.0.0.1:" + std::to_string(address.port) + "/#t=" + address.token;
}

// Whether the launch page forwards the browser to `address`, as the first
// start's page does.
bool leads_to(const std::string& page, const std::string& address) {
  return page.find("<meta http-equiv=\"refresh\" content=\"0; url=" + address + "\">") != std::string::npos &&
         page.find("<script>location.replace(\"" + address + "\");</script>") != std::string::npos;
}

std::string opened_again(const fs::path& data) {
  return "Trelm Audit is already running with the data folder " + data.string() + "; its page was opened again.\n";
}

std::string address_again(const fs::path& data, const std::string& address) {
  return "Trelm Audit is already running with the data folder " + data.string() + ".\nOpen: " + address + "\n";
}

// A second start on a folder in use, with the browser or without, whether
// the first opened one or not, leads to the first program's page through the
// page it keeps, ends at once with status 0, and reads, sweeps and writes
// nothing: the first program keeps everything.
TEST(SecondStart, OnAFolderInUseLeadsToTheRunningPageHavingReadSweptAndWrittenNothing) {
  struct Case {
    bool first_opens;
    bool second_opens;
  };
  const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("first ") + (c.first_opens ? "opens" : "--no-open") + ", second " +
                 (c.second_opens ? "opens" : "--no-open"));
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path launch = data / "launch" / "open.html";
    testing::write_file(data / "state.json", R"({"added": ["Slack"]})");
    const fs::path first_record = dir / "first-opened.txt";
    const std::string first_path = stand_in_path(dir / "first", first_record);
    std::unique_ptr<StartedProgram> first;
    if (c.first_opens) {
      fs::create_directories(dir / "tmp");
      first = std::make_unique<StartedProgram>(
          std::vector<std::string>{"--data", data.string()},
          std::vector<std::string>{first_path, "TMPDIR=" + (dir / "tmp").string(), "TRELM_TELEMETRY_URL=off"});
    } else {
      first = testing::start_program(dir.path(), data, {first_path});
    }
    const testing::PageAddress address = testing::read_address(*first);
    ASSERT_NE(address.port, 0);
    const std::string page_address = address_of(address);
    if (c.first_opens) {
      ASSERT_EQ(wait_for(first_record), fs::absolute(launch).string() + "\n");
    }

    // What the first program's sweep would take from a program that is gone,
    // and the unfinished writes of the first program itself.
    const fs::path ended_copy = dir / "tmp" / ("trelm-detect-" + std::to_string(ended_process_id()) + "-1");
    testing::write_file(ended_copy / "history.sqlite", "a copy of a history");
    for (const char* unfinished : {"state.json.tmp", ".incoming-bank.csv", "statements/bank.csv.tmp"}) {
      testing::write_file(data / unfinished, "being written");
    }
    const auto data_before = snapshot(data);
    const auto temp_before = snapshot(dir / "tmp");

    const fs::path second_record = dir / "second-opened.txt";
    std::vector<std::string> args = second_start_args(dir.path(), data);
    if (c.second_opens) args.erase(args.begin());
    std::vector<std::string> env = second_start_env(dir.path());
    env.push_back(stand_in_path(dir / "second", second_record));
    ProgramResult second = testing::run_program(args, env);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.err, "");
    if (c.second_opens) {
      EXPECT_EQ(second.out, opened_again(data));
      const std::string opened = wait_for(second_record);
      EXPECT_EQ(opened, fs::absolute(launch).string() + "\n") << "one argument: the running program's page";
      EXPECT_TRUE(leads_to(testing::read_file(opened.substr(0, opened.size() - 1)), page_address));
      const std::string procs = testing::read_file(second_record.string() + ".procs");
      EXPECT_NE(procs.find("xdg-open"), std::string::npos) << "the opener's own command line is among them";
      EXPECT_EQ(procs.find(address.token), std::string::npos) << "no command line holds the token";
    } else {
      EXPECT_EQ(second.out, address_again(data, page_address)) << "the address as the banner shows it";
      EXPECT_FALSE(fs::exists(second_record)) << "nothing opened";
    }
    // Nobody can press Enter on a pipe, and nothing is waited for.
    ProgramResult piped = run_with_silent_input(dir.path(), args, env);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(command_lines_holding(address.token), std::vector<std::string>{});
    EXPECT_EQ(snapshot(data), data_before);
    EXPECT_EQ(snapshot(dir / "tmp"), temp_before);

    // The first program goes on as before, on the state it loaded, its page still there.
    auto client = testing::page_client(address);
    ASSERT_EQ(client->Post("/api/add", R"({"name": "Zoom"})", "application/json")->status, 200);
    EXPECT_EQ(nlohmann::json::parse(testing::read_file(data / "state.json"))["added"],
              nlohmann::json({"Slack", "Zoom"}));
    EXPECT_TRUE(leads_to(testing::read_file(launch), page_address));

    // Once it is gone, the next start holds the folder, sweeps what it left,
    // and is the one a second start leads to.
    first->kill();
    std::unique_ptr<StartedProgram> next = testing::start_program(dir.path(), data);
    const testing::PageAddress next_address = testing::read_address(*next);
    ASSERT_NE(next_address.port, 0) << "a killed program does not keep the folder";
    EXPECT_FALSE(fs::exists(ended_copy));
    EXPECT_FALSE(fs::exists(data / "state.json.tmp"));
    EXPECT_FALSE(fs::exists(data / ".incoming-bank.csv"));
    EXPECT_FALSE(fs::exists(data / "statements" / "bank.csv.tmp"));
    EXPECT_EQ(testing::run_program(second_start_args(dir.path(), data), second_start_env(dir.path())).out,
              address_again(data, address_of(next_address)));
  }
}

// Without a launch page that this account's own program wrote, the second
// start cannot reach the running page: it says what it said before, and
// waits for no one.
TEST(SecondStart, WithoutALaunchPageOfThisAccountsTheRefusalStays) {
  TempDir dir;
  const fs::path data = dir / "data";
  std::unique_ptr<StartedProgram> first = testing::start_program(dir.path(), data);
  const testing::PageAddress address = testing::read_address(*first);
  ASSERT_NE(address.port, 0);
  const fs::path launch = data / "launch" / "open.html";
  const std::string page = testing::read_file(launch);
  ASSERT_TRUE(leads_to(page, address_of(address)));
  const fs::path elsewhere = dir / "elsewhere";
  testing::write_file(elsewhere / "open.html", page);
  fs::permissions(elsewhere / "open.html", fs::perms::owner_read | fs::perms::owner_write);

  struct Case {
    const char* what;
    std::function<void()> make;
    bool needs_root = false;
  };
  const Case cases[] = {
      {"no page", [&] { fs::remove(launch); }},
      {"a page others may read", [&] { fs::permissions(launch, fs::perms::others_read, fs::perm_options::add); }},
      {"a page of another account's",
       [&] { ASSERT_EQ(::chown(launch.c_str(), testing::kOtherAccount, testing::kOtherAccount), 0); }, true},
      {"a launch folder that is a link",
       [&] {
         fs::rename(data / "launch", dir / "set-aside");
         fs::create_directory_symlink(elsewhere, data / "launch");
       }},
      {"a page that is a link",
       [&] {
         fs::remove(launch);
         fs::create_symlink(elsewhere / "open.html", launch);
       }},
      {"a FIFO",
       [&] {
         fs::remove(launch);
         ASSERT_EQ(::mkfifo(launch.c_str(), 0600), 0);
       }},
      {"a page changed",
       [&] {
         std::string changed = page;
         changed.insert(changed.find("</body>"), "<p>more</p>\n");
         testing::write_file(launch, changed);
         fs::permissions(launch, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) continue;
    c.make();
    for (bool opens : {false, true}) {
      const fs::path record = dir / "opened.txt";
      std::vector<std::string> args = second_start_args(dir.path(), data);
      if (opens) args.erase(args.begin());
      std::vector<std::string> env = second_start_env(dir.path());
      env.push_back(stand_in_path(dir / "second", record));
      ProgramResult piped = run_with_silent_input(dir.path(), args, env);
      EXPECT_EQ(piped.status, 1) << "opens: " << opens;
      EXPECT_EQ(piped.err, already_running(data)) << "opens: " << opens;
      EXPECT_FALSE(fs::exists(record)) << "nothing opened";
    }
    // The page as the first program wrote it, for the next case.
    if (fs::is_symlink(data / "launch")) {
      fs::remove(data / "launch");
      fs::rename(dir / "set-aside", data / "launch");
    }
    fs::remove(launch);
    testing::write_file(launch, page);
    fs::permissions(launch, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  }
  EXPECT_EQ(testing::run_program(second_start_args(dir.path(), data), second_start_env(dir.path())).out,
            address_again(data, address_of(address)))
      << "the page put back leads there again";
}

TEST(SecondStart, AfterEveryWayOfEndingTheFolderIsFree) {
  TempDir dir;
  const fs::path data = dir / "data";
  for (int signal_number : {SIGKILL, SIGINT, SIGTERM}) {
    std::unique_ptr<StartedProgram> program = testing::start_program(dir.path(), data);
    ASSERT_NE(testing::read_address(*program).port, 0) << strsignal(signal_number);
    EXPECT_EQ(testing::stop_with(*program, signal_number), signal_number);
    program->kill();
  }
  std::unique_ptr<StartedProgram> last = testing::start_program(dir.path(), data);
  EXPECT_NE(testing::read_address(*last).port, 0);
  EXPECT_TRUE(fs::is_regular_file(data / "trelm.lock")) << "the lock's file stays, only the lock goes";
}

// A socket of another program listening on 127.0.0.1 (on any free port when
// `port` is 0); `share` asks for port sharing, as the HTTP library does.
int listening_socket(int& port, bool share) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  if (share) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

TEST(SecondStart, OnAPortInUseEndsWithTheMessageAndLeavesTheListenerAlone) {
  TempDir dir;
  for (bool share : {true, false}) {
    int port = 0;
    const int fd = listening_socket(port, share);
    ASSERT_GE(fd, 0);
    std::vector<std::string> args = second_start_args(dir.path(), dir / "data");
    args.insert(args.end(), {"--port", std::to_string(port)});
    ProgramResult result = testing::run_program(args, second_start_env(dir.path()));
    EXPECT_EQ(result.status, 1) << "sharing asked: " << share;
    EXPECT_EQ(result.err, cannot_listen(port)) << "sharing asked: " << share;
    ::close(fd);
  }

  std::unique_ptr<StartedProgram> first = testing::start_program(dir.path(), dir / "first");
  const testing::PageAddress address = testing::read_address(*first);
  ASSERT_NE(address.port, 0);
  std::vector<std::string> args = second_start_args(dir.path(), dir / "second");
  args.insert(args.end(), {"--port", std::to_string(address.port)});
  ProgramResult second = testing::run_program(args, second_start_env(dir.path()));
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, cannot_listen(address.port));
  // Every request still reaches the first program, whose token it knows.
  auto client = testing::page_client(address);
  for (int i = 0; i < 20; ++i) {
    httplib::Result reply = client->Get("/api/state");
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->status, 200) << i;
  }
}

// Sends a request that asks the server to close, and reads until it has:
// the server's end of the connection then waits out TIME_WAIT on `port`.
bool closed_by_server_after_a_request(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
  }
  ::close(fd);
  return got == 0;
}

TEST(SecondStart, APortWhoseLastConnectionsWaitOutTimeWaitIsBoundAgain) {
  TempDir dir;
  int port = 0;
  ::close(listening_socket(port, false));
  std::vector<std::string> args = second_start_args(dir.path(), dir / "data");
  args.insert(args.end(), {"--port", std::to_string(port)});
  {
    StartedProgram first(args, second_start_env(dir.path()));
    ASSERT_EQ(testing::read_address(first).port, port);
    ASSERT_TRUE(closed_by_server_after_a_request(port));
  }
  int probe_port = port;
  const int probe = listening_socket(probe_port, false);
  if (probe >= 0) ::close(probe);
  ASSERT_LT(probe, 0) << "the server's closed connection holds the port in TIME_WAIT";
  StartedProgram again(args, second_start_env(dir.path()));
  EXPECT_EQ(testing::read_address(again).port, port);
}

TEST(BrowserOpening, TheOpenerIsGivenAnOwnerOnlyPageNeverTheToken) {
  TempDir dir;
  const fs::path data = dir / "data";
  const fs::path record = dir / "opened.txt";
  const std::vector<std::string> env = {stand_in_path(dir.path(), record), "TRELM_TELEMETRY_URL=off",
                                        "TMPDIR=" + dir.path().string()};
  const fs::path launch = data / "launch" / "open.html";
  for (int signal_number : {SIGINT, SIGKILL}) {
    fs::remove(record);
    StartedProgram program({"--data", data.string()}, env);
    const testing::PageAddress address = testing::read_address(program);
    ASSERT_NE(address.port, 0);
    const std::string page_address = "http://127.0.0.1:" + std::to_string(address.port) + "/#t=" + address.token;

    const std::string opened = wait_for(record);
    EXPECT_FALSE(std::regex_search(opened, std::regex("[0-9a-fA-F]{64}"))) << opened;
    EXPECT_EQ(opened, fs::absolute(launch).string() + "\n") << "one argument: the page's path";
    EXPECT_EQ(testing::read_file("/proc/" + std::to_string(program.pid()) + "/cmdline").find(address.token),
              std::string::npos);

    struct stat info {};
    ASSERT_EQ(::stat(launch.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::getuid());
    const std::string page = testing::read_file(launch);
    EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"0; url=" + page_address + "\">"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<script>location.replace(\"" + page_address + "\");</script>"), std::string::npos) << page;

    EXPECT_EQ(testing::stop_with(program, signal_number), signal_number);
    if (signal_number == SIGINT) {
      EXPECT_FALSE(fs::exists(launch.parent_path())) << "a stop takes the page and its folder";
    } else {
      EXPECT_TRUE(fs::exists(launch)) << "a kill leaves it to the next start";
    }
    program.kill();
  }
  const std::string killed_page = testing::read_file(launch);
  StartedProgram next({"--no-open", "--data", data.string()}, env);
  const testing::PageAddress next_address = testing::read_address(next);
  ASSERT_NE(next_address.port, 0);
  EXPECT_NE(testing::read_file(launch), killed_page) << "the sweep takes what a killed run left";
  EXPECT_TRUE(leads_to(testing::read_file(launch), address_of(next_address)))
      << "a run without the browser keeps its page too, for a second start";
  EXPECT_EQ(testing::stop_with(next, SIGTERM), SIGTERM);
  EXPECT_FALSE(fs::exists(launch.parent_path())) << "and takes it away when it stops";
}

TEST(DataFolder, APathThatIsNotUtf8IsRefusedBeforeAnythingIsMade) {
  TempDir dir;
  const std::string shown = dir.path().string() + "/caf\xEF\xBF\xBD";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string shown;
  };
  const Case cases[] = {
      {{"--no-open", "--data", dir.path().string() + "/caf\xE9"}, {}, shown},
      {{"--no-open", "--data", dir.path().string() + "/caf\xE9/data"}, {}, shown + "/data"},
      {{"--no-open"}, {"APPDATA=" + dir.path().string() + "/caf\xE9"}, shown + "/Trelm Audit"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("TRELM_TELEMETRY_URL=off");
    ProgramResult result = testing::run_program(c.args, env);
    EXPECT_EQ(result.status, 1) << c.shown;
    EXPECT_EQ(result.out, "") << c.shown;
    EXPECT_EQ(result.err,
              "trelm-audit: the data folder's path is not valid UTF-8: " + c.shown + "\nPress Enter to close.\n");
  }
  EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing made";
}

}  // namespace
}  // namespace trelm
