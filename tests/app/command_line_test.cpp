/*
 * Runs the built program as a child process and checks its command line: options that end the run
 * at once with fixed output and exit status, the four-line banner printed once it serves, where
 * the data folder goes, and how start-up failures are reported. run_program gives a finished run's
 * standard output, standard error and status, while StartedProgram keeps the program serving as
 * the test reads its first lines. Expected texts are compared whole, so any change to the help,
 * the version line or a message has to be made here too.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "app/version.hpp"
#include "tests/support/program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using testing::run_program;
using testing::StartedProgram;
using testing::TempDir;

// The program name, a space, kVersion and a newline; --version must print exactly this on standard
// output.
const std::string kVersionLine = "trelm-audit " + std::string(kVersion) + "\n";

// Compared byte for byte with standard output, so every line of the program's help must match this
// text, spacing included.
const std::string kHelp =
    "Trelm Audit: find the software you pay for, choose what counts, and get your report.\n"
    "\n"
    "Usage: trelm-audit [--port N] [--no-open] [--data FOLDER]\n"
    "\n"
    "Starting it opens your browser at a page this computer serves (127.0.0.1 only). It reads your\n"
    "browser history and installed apps here, asks which tools to include, and makes your report, the\n"
    "brief for your AI and the applications log. Your history, statements and reports stay on this computer;\n"
    "anonymous usage data is sent only if you agree when first asked (beta). Stop it with Ctrl+C.\n"
    "\n"
    "  --port N        listen on port N (default: any free port)\n"
    "  --no-open       don't open the browser; print the address instead\n"
    "  --data FOLDER   keep your choices, statements and reports here (default: your user data folder)\n"
    "  --version       print the version\n";

// Each case gives the arguments with the exact output, error text and exit status. They pin down
// the rules: the first of --help, -h or --version ends the run and wins over anything after it,
// while an unknown option before it fails with status 2. Option names are case-sensitive and take
// no "=value" form, and an option that needs a value fails when it comes last. --test-stamp is
// checked as soon as it is read, so a malformed stamp fails even when --help follows, while a
// well-formed one still lets --version print.
TEST(CommandLine, OptionsThatEndAtOnce) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {{"--help"}, kHelp, "", 0},
      {{"-h"}, kHelp, "", 0},
      {{"--help", "--bogus"}, kHelp, "", 0},
      {{"--version"}, kVersionLine, "", 0},
      {{"--no-open", "--version", "--help"}, kVersionLine, "", 0},
      {{"--bogus", "--help"}, "", "trelm-audit: unknown option --bogus (see --help)\n", 2},
      {{"start"}, "", "trelm-audit: unknown option start (see --help)\n", 2},
      {{"--port=8080"}, "", "trelm-audit: unknown option --port=8080 (see --help)\n", 2},
      {{"--HELP"}, "", "trelm-audit: unknown option --HELP (see --help)\n", 2},
      {{"--data"}, "", "trelm-audit: --data needs a value\n", 2},
      {{"--port"}, "", "trelm-audit: --port needs a value\n", 2},
      {{"--no-open", "--test-history"}, "", "trelm-audit: --test-history needs a value\n", 2},
      {{"--test-apps-dir"}, "", "trelm-audit: --test-apps-dir needs a value\n", 2},
      {{"--test-as-of"}, "", "trelm-audit: --test-as-of needs a value\n", 2},
      {{"--test-stamp"}, "", "trelm-audit: --test-stamp needs a value\n", 2},
      {{"--test-stamp", "../../etc"},
       "",
       "trelm-audit: --test-stamp needs a stamp of the form YYYY-MM-DD HH.MM.SS, not \"../../etc\"\n",
       2},
      {{"--test-stamp", "2024-06-30 12:00:00", "--help"},
       "",
       "trelm-audit: --test-stamp needs a stamp of the form YYYY-MM-DD HH.MM.SS, not \"2024-06-30 12:00:00\"\n",
       2},
      {{"--test-stamp", ""},
       "",
       "trelm-audit: --test-stamp needs a stamp of the form YYYY-MM-DD HH.MM.SS, not \"\"\n",
       2},
      {{"--test-stamp", "2024-06-30 12.00.00", "--version"}, kVersionLine, "", 0},
  };
  for (const Case& c : cases) {
    std::string line;
    // Joins the arguments with spaces so a failing expectation names its case.
    for (const std::string& arg : c.args) line += arg + " ";
    testing::ProgramResult result = run_program(c.args);
    EXPECT_EQ(result.out, c.out) << line;
    EXPECT_EQ(result.err, c.err) << line;
    EXPECT_EQ(result.status, c.status) << line;
  }
}

// Each line of the banner is matched in full. Group 1 captures the port and group 2 the data
// folder exactly as printed; the address ends in "#t=" and 64 lowercase hex digits.
const std::regex kBanner(
    "Trelm Audit is running on this computer only\\.\n"
    "Open: http://127\\.0\\.0\\.1:([0-9]+)/#t=[0-9a-f]{64}\n"
    "Your data stays in (.*)\n"
    "Stop it with Ctrl\\+C when you're done\\.\n");

// The folder is named plainly, next to a port that is not a number, and twice with --data. The
// banner always shows the last --data exactly as given, and the port it prints is never 0, so "0"
// and "abc" both end in a real listening port.
TEST(CommandLine, BannerShowsTheAddressAndTheFolderAsGiven) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string folder;
  };
  const std::string data = (dir / "data").string();
  const Case cases[] = {
      {{"--no-open", "--data", data}, data},
      {{"--no-open", "--port", "abc", "--data", data}, data},
      {{"--no-open", "--port", "0", "--data", "elsewhere", "--data", data}, data},
  };
  for (const Case& c : cases) {
    StartedProgram program(c.args);
    std::string out = program.read_lines(4);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(out, match, kBanner)) << out;
    EXPECT_NE(std::stoi(match[1]), 0);
    EXPECT_EQ(match[2], c.folder);
  }
  // Checked once all three runs are over: the folder exists, it has owner-only permissions
  // (everything for the owner, nothing for group or others), and no state.json was written.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
  EXPECT_EQ(std::filesystem::status(dir / "data").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_FALSE(std::filesystem::exists(dir / "data" / "state.json")) << "start-up writes no file";
}

// An empty --data makes the program use a "Trelm Audit" folder under APPDATA; the banner shows
// that path, and the folder is created.
TEST(CommandLine, DefaultDataFolderIsUnderAppdataOrTheWorkingFolder) {
  TempDir dir;
  {
    // The second argument adds APPDATA to the child's environment, pointing it at the temporary
    // folder.
    StartedProgram program({"--no-open", "--data", ""}, {"APPDATA=" + dir.path().string()});
    std::smatch match;
    std::string out = program.read_lines(4);
    ASSERT_TRUE(std::regex_match(out, match, kBanner)) << out;
    EXPECT_EQ(match[2], (dir / "Trelm Audit").string());
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Trelm Audit"));
}

int bound_socket(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(fd, 1);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Three ports fail at start-up: one already held by bound_socket, one above 65535 and a negative
// one. Each leaves standard output empty, writes "trelm-audit: " and the message followed by
// "Press Enter to close." to standard error, and exits with status 1.
TEST(CommandLine, StartUpFailuresAreReportedAndWaitForEnter) {
  TempDir dir;
  int port = 0;
  int fd = bound_socket(port);
  testing::write_file(dir / "file", "x");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--no-open", "--data", (dir / "d").string(), "--port", std::to_string(port)},
       "trelm app: couldn't listen on 127.0.0.1:" + std::to_string(port)},
      {{"--no-open", "--data", (dir / "d").string(), "--port", "70000"},
       "trelm app: couldn't listen on 127.0.0.1:70000"},
      {{"--no-open", "--data", (dir / "d").string(), "--port", "-5"}, "trelm app: couldn't listen on 127.0.0.1:-5"},
  };
  for (const Case& c : cases) {
    testing::ProgramResult result = run_program(c.args);
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, "trelm-audit: " + c.message + "\nPress Enter to close.\n");
    EXPECT_EQ(result.status, 1) << c.message;
  }
  // Closed only after every case has run, so the held port stays busy throughout.
  close(fd);

  // The data folder would sit below a plain file, so it cannot be created. Only the "filesystem
  // error" prefix and the closing line are checked, because the rest of the text comes from
  // std::filesystem.
  testing::ProgramResult blocked = run_program({"--no-open", "--data", (dir / "file" / "sub").string()});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.err.rfind("trelm-audit: filesystem error: ", 0), 0u) << blocked.err;
  EXPECT_NE(blocked.err.find("\nPress Enter to close.\n"), std::string::npos) << blocked.err;
}

}  // namespace
}  // namespace trelm
