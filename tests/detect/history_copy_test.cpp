#include "detect/history_copy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/other_account.hpp"
#include "tests/support/temp_dir.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

bool never() { return false; }

// The bound counts the history and its side files together, as they are
// written into the temporary folder; a side file that is no regular file is
// left out, as one that is missing is.
TEST(CopyHistory, TheBoundCountsEveryFileOfTheCopy) {
  struct Case {
    std::string name;
    std::size_t history;
    std::size_t wal;      // 0: none
    bool journal_folder;  // a folder where the -journal would be
    std::uintmax_t largest;
    Unread failure;
    std::vector<std::string> copied;
  };
  const Case cases[] = {
      {"at the bound", 1000, 0, false, 1000, Unread::none, {"History"}},
      {"one byte over", 1001, 0, false, 1000, Unread::too_large, {}},
      {"with its -wal at the bound", 600, 400, false, 1000, Unread::none, {"History", "History-wal"}},
      {"with its -wal over", 600, 401, false, 1000, Unread::too_large, {}},
      {"a folder for a -journal", 10, 0, true, 1000, Unread::none, {"History"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path file = dir / "profile" / "History";
    testing::write_file(file, std::string(c.history, 'h'));
    if (c.wal > 0) testing::write_file(fs::path(file) += "-wal", std::string(c.wal, 'w'));
    if (c.journal_folder) fs::create_directories(fs::path(file) += "-journal");
    fs::create_directories(dir / "copy");

    const HistoryCopy copy = copy_history(file, dir / "copy" / "History", never, c.largest);
    EXPECT_EQ(copy.failure, c.failure) << c.name << ": " << copy.error;
    std::vector<std::string> copied;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir / "copy")) {
      copied.push_back(entry.path().filename().string());
      const fs::path from = dir / "profile" / entry.path().filename();
      EXPECT_EQ(testing::read_file(entry.path()), testing::read_file(from)) << c.name;
    }
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, c.copied) << c.name;
  }
}

#ifndef _WIN32
// On a POSIX system a history this account may not open is kept from it by
// its permissions, not by a browser: closing the browser and scanning again,
// as a lock is told, would never mend it. The history is root's own, and the
// copy is tried as another account, whose copy folder it is.
TEST(CopyHistory, AHistoryItsPermissionsKeepFromThisAccountIsNotCalledLocked) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can try it as another account";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path file = dir / "profile" / "History";
  testing::write_file(file, std::string(1000, 'h'));
  fs::permissions(dir / "profile", fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(dir / "copy");
  ASSERT_EQ(::chown((dir / "copy").c_str(), testing::kOtherAccount, testing::kOtherAccount), 0);

  const int status = testing::exit_status_as_other_account([&] {
    const HistoryCopy copy = copy_history(file, dir / "copy" / "History", never);
    if (copy.failure == Unread::not_permitted) return 0;
    return copy.failure == Unread::locked ? 1 : 2;
  });
  EXPECT_EQ(status, 0) << "1: told it was locked by the browser; 2: another failure, or none; -1: no other account";
  EXPECT_EQ(unread_reason(Unread::not_permitted, 60), "its permissions don't let this account read it");
}
#endif

}  // namespace
}  // namespace trelm
