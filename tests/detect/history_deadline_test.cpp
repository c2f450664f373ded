// The history read's deadline on the real steady clock, where the other
// tests of the reader hold a clock of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

#include "detect/history.hpp"
#include "tests/support/history_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Each ask is placed between two readings of the clock, so the answer it
// must give follows from them whatever the machine's speed: the deadline of
// one second ends one second after a moment between `before` and `made`.
// An early ask that a busy machine delays past the second tells nothing,
// and the test makes a new deadline.
TEST(ReadDeadlineAfter, ASecondIsNotUpAfter200MillisecondsAndIsUpAfter1100) {
  constexpr int kTries = 5;
  for (int attempt = 1;; ++attempt) {
    const Clock::time_point before = Clock::now();
    const ReadDeadline deadline = ReadDeadline::after(1);
    const Clock::time_point made = Clock::now();
    EXPECT_EQ(deadline.seconds, 1);

    std::this_thread::sleep_until(made + 200ms);
    const bool up_early = deadline.time_is_up();
    const Clock::time_point asked = Clock::now();

    std::this_thread::sleep_until(made + 1100ms);
    EXPECT_TRUE(deadline.time_is_up()) << "1.1 s after a deadline of 1 s was made";
    if (asked < before + 1s) {
      EXPECT_FALSE(up_early) << "asked " << std::chrono::duration_cast<std::chrono::milliseconds>(asked - made).count()
                             << " ms after a deadline of 1 s was made";
      return;
    }
    ASSERT_LT(attempt, kTries) << "the early ask came a second late every time";
  }
}

// What a read gave: how many visits, and the first and last time.
struct Tally final : VisitSink {
  long visits = 0;
  double first = -1;
  double last = -1;
  void visit(double time, double, std::string_view) override {
    if (visits++ == 0) first = time;
    last = time;
  }
};

// A history that takes the reader a few hundred milliseconds, read under
// the deadline a scan gives: every visit comes, and no error. The visits
// are only counted, so that the read is the reader's own work.
TEST(ReadHistoryOnTheClock, AHistoryThatTakesHundredsOfMillisecondsIsReadWhole) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "tmp");
  testing::ScopedEnv tmpdir{"TMPDIR", (dir / "tmp").string()};
  constexpr int kVisits = 200000;
  constexpr double kFirst = 1700000000;
  const std::filesystem::path file = dir / "Default" / "History";
  testing::write_large_chrome_history(file, kVisits, kFirst);

  Tally tally;
  const HistoryPass pass = read_history(file, kFirst - 1, tally);
  EXPECT_EQ(pass.error, "");
  EXPECT_EQ(tally.visits, kVisits);
  EXPECT_EQ(tally.first, kFirst);
  EXPECT_EQ(tally.last, kFirst + kVisits - 1);
}

}  // namespace
}  // namespace trelm
