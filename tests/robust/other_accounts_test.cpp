// The program started where other accounts of the computer can reach: a
// history-copy folder of another account in the temporary folder is neither
// used nor removed. Handing a file to another account takes root, as the
// tests run in CI.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/robust/served_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::StartedProgram;
using testing::TempDir;

constexpr uid_t kOtherAccount = 65534;

// Gives `path` and everything under it to the other account.
void give_away(const fs::path& path) {
  ASSERT_EQ(::lchown(path.c_str(), kOtherAccount, kOtherAccount), 0) << path;
  if (fs::is_directory(fs::symlink_status(path))) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kOtherAccount, kOtherAccount), 0) << entry.path();
    }
  }
}

// A process id that no process has: a child that has ended and been reaped.
pid_t ended_process_id() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(OtherAccounts, TheSweepLeavesAHistoryCopyOfAnotherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another account";
  TempDir dir;
  const std::string ended = std::to_string(ended_process_id());
  const fs::path ours = dir / "tmp" / ("trelm-detect-" + ended + "-1");
  const fs::path theirs = dir / "tmp" / ("trelm-detect-" + ended + "-2");
  testing::write_file(ours / "history.sqlite", "a copy of our history");
  testing::write_file(theirs / "history.sqlite", "a copy of their history");
  give_away(theirs);

  std::unique_ptr<StartedProgram> program = testing::start_program(dir.path(), dir / "data");
  ASSERT_NE(testing::read_address(*program).port, 0);
  EXPECT_FALSE(fs::exists(ours)) << "the sweep ran";
  EXPECT_EQ(testing::read_file(theirs / "history.sqlite"), "a copy of their history");
}

}  // namespace
}  // namespace trelm
