// The program stopped in the middle of a scan of a large history: with
// Ctrl+C (SIGINT), with SIGTERM or SIGHUP as when its console closes, and
// killed outright (SIGKILL). The private copy of the history (every URL the
// person visited) must not outlive a stop, and what a kill leaves, in the
// temporary folder and in the data folder, must be gone once the program
// has started again, before it serves anything; only debris of its own
// kind goes, nothing that merely looks like it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include "tests/robust/served_program.hpp"
#include "tests/support/history_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::StartedProgram;
using testing::TempDir;

constexpr int kVisits = 300000;

// A Chrome history of many visits in June 2024, where the scan reads them,
// built in place of the usual fixture at the path start_program uses.
void write_large_history(const fs::path& dir) {
  const fs::path history = dir / "chrome" / "Default" / "History";
  testing::write_chrome_history(history, {{"https://app.slack.com/client/T1/C2", 1719662400, 600}});
  // Chrome's clock counts microseconds from 1601; 13364136000000000 is 2024-06-29 12:00 UTC.
  testing::run_sql(history,
                   "BEGIN;"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(kVisits) +
                       ") INSERT INTO urls (url, title, visit_count, typed_count, last_visit_time, hidden) "
                       "SELECT 'https://app' || (i % 400) || '.example.com/private/search?q=' || i, "
                       "'page ' || i, 1, 0, 13364136000000000 - i * 1000000, 0 FROM n;"
                       "INSERT INTO visits (url, visit_time, transition, visit_duration) "
                       "SELECT id, last_visit_time, 0, 5000000 FROM urls;"
                       "COMMIT;");
  testing::write_file(dir / "apps" / "zoom.desktop", "[Desktop Entry]\nType=Application\nName=Zoom\n");
}

// The private-copy folders in the program's temporary folder.
std::vector<fs::path> copies_in(const fs::path& temp) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(temp, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("trelm-detect-") && name.find_first_not_of("0123456789-", 13) == std::string::npos &&
        entry.is_directory() && !entry.is_symlink()) {
      found.push_back(entry.path());
    }
  }
  return found;
}

class StoppedDuringAScan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixtures_ = new TempDir;
    write_large_history(fixtures_->path());
  }
  static void TearDownTestSuite() {
    delete fixtures_;
    fixtures_ = nullptr;
  }

  fs::path temp() const { return fixtures_->path() / "tmp"; }

  void SetUp() override {
    std::error_code ignored;
    fs::remove_all(temp(), ignored);
  }

  // Starts `scans` scans at once and waits until a private copy is being
  // filled; the program is left running with the scans under way.
  std::unique_ptr<StartedProgram> scanning(const fs::path& data, std::vector<std::thread>& requests, int scans = 1) {
    std::unique_ptr<StartedProgram> program = testing::start_program(fixtures_->path(), data);
    const testing::PageAddress address = testing::read_address(*program);
    EXPECT_NE(address.port, 0);
    if (address.port == 0) return program;
    for (int scan = 0; scan < scans; ++scan) {
      requests.emplace_back([address] {
        testing::page_client(address)->Post("/api/scan", R"({"browsers": true, "apps": true})", "application/json");
      });
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
      for (const fs::path& copy : copies_in(temp())) {
        std::error_code error;
        if (fs::file_size(copy / "history.sqlite", error) > 0 && !error) return program;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the scan made no copy";
    return program;
  }

  static TempDir* fixtures_;
};

TempDir* StoppedDuringAScan::fixtures_ = nullptr;

TEST_F(StoppedDuringAScan, AStopSignalRemovesTheCopyBeforeTheProgramEnds) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir data;
    std::vector<std::thread> requests;
    std::unique_ptr<StartedProgram> program = scanning(data.path(), requests);
    EXPECT_EQ(testing::stop_with(*program, signal_number), signal_number) << "it ends as the signal ends it";
    EXPECT_EQ(copies_in(temp()), std::vector<fs::path>()) << strsignal(signal_number);
    program->kill();
    for (std::thread& request : requests) request.join();
  }
}

// Many scans at once: when the stop comes, some are making their folders,
// some filling their copies and some reading them, and the stop runs on one
// thread while the others go on. No copy may outlive the program, whatever
// its scan was doing; each round stops at another moment of the scans.
TEST_F(StoppedDuringAScan, AStopDuringManyScansAtOnceLeavesNoCopy) {
  constexpr int kScans = 20;
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    TempDir data;
    std::vector<std::thread> requests;
    std::unique_ptr<StartedProgram> program = scanning(data.path(), requests, kScans);
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * (round % 3)));
    EXPECT_EQ(testing::stop_with(*program, SIGINT), SIGINT) << "round " << round;
    EXPECT_EQ(copies_in(temp()), std::vector<fs::path>()) << "round " << round;
    program->kill();
    for (std::thread& request : requests) request.join();
    std::error_code ignored;
    fs::remove_all(temp(), ignored);
  }
}

TEST_F(StoppedDuringAScan, AfterAKillTheNextStartRemovesTheCopyAndTheDebrisOfWrites) {
  TempDir data;
  std::vector<std::thread> requests;
  std::unique_ptr<StartedProgram> program = scanning(data.path(), requests);
  program->kill();
  for (std::thread& request : requests) request.join();
  ASSERT_EQ(copies_in(temp()).size(), 1u) << "a kill leaves the copy it was reading";

  // Debris of writes cut short, and things that only look like debris.
  const fs::path outside = fixtures_->path() / "outside";
  testing::write_file(outside / "keep.txt", "not the program's");
  const fs::path link = temp() / "trelm-detect-12345-1";
  fs::create_directory_symlink(outside, link);
  testing::write_file(temp() / "trelm-detect-777-1", "a file, not a folder");
  fs::create_directories(temp() / "trelm-detect-notdigits");
  // The copy of a program that still runs (this test stands in for it): a
  // second program started beside it must not take it away mid-scan.
  const fs::path running_copy = temp() / ("trelm-detect-" + std::to_string(::getpid()) + "-1");
  fs::create_directories(running_copy);
  fs::create_directories(temp() / "other-program-42");
  const fs::path dir = data.path();
  const std::string stamp = "2024-06-30 12.00.00";
  for (const char* debris :
       {"state.json.tmp", ".incoming-bank.csv", "statements/bank.csv.tmp", "reports/2024-06-30 12.00.00/report.md.tmp",
        "reports/2024-06-30 12.00.01.tmp/report.md"}) {
    testing::write_file(dir / debris, "cut short");
  }
  testing::write_file(dir / "statements" / "bank.csv", "Date,Description,Amount\n2024-06-01,SLACK,8\n");
  testing::write_file(dir / "reports" / stamp / "report.md", "a finished report");
  testing::write_file(dir / "reports" / "2024-06-30 12.00.02.old.tmp" / "report.md", "set aside, not replaced");

  program = testing::start_program(fixtures_->path(), data.path());
  ASSERT_NE(testing::read_address(*program).port, 0);
  EXPECT_EQ(copies_in(temp()), std::vector<fs::path>{running_copy}) << "gone before the banner";
  EXPECT_EQ(testing::read_file(outside / "keep.txt"), "not the program's") << "a link is never followed";
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(temp() / "trelm-detect-777-1"));
  EXPECT_TRUE(fs::exists(temp() / "trelm-detect-notdigits"));
  EXPECT_TRUE(fs::exists(temp() / "other-program-42"));

  EXPECT_EQ(testing::entries_under(dir),
            (std::set<std::string>{"trelm.lock", "launch", "launch/open.html", "statements", "statements/bank.csv",
                                   "reports", "reports/" + stamp, "reports/" + stamp + "/report.md",
                                   "reports/2024-06-30 12.00.02", "reports/2024-06-30 12.00.02/report.md"}));
  EXPECT_EQ(testing::read_file(dir / "reports" / "2024-06-30 12.00.02" / "report.md"), "set aside, not replaced")
      << "a report set aside by a cut-short replacement is put back";
}

}  // namespace
}  // namespace trelm
