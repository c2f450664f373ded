#include "common/folder_lock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/other_account.hpp"
#include "tests/support/temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace trelm {
namespace {

namespace fs = std::filesystem;
using Outcome = FolderLock::Outcome;
using testing::TempDir;

TEST(FolderLock, OneHolderAtATimeAndTheNextOnceItIsGone) {
  TempDir dir;
  const fs::path file = dir / "trelm.lock";
  auto first = std::make_unique<FolderLock>(file);
  ASSERT_EQ(first->outcome(), Outcome::held);
  EXPECT_EQ(FolderLock(file).outcome(), Outcome::busy);
  EXPECT_EQ(FolderLock(file).outcome(), Outcome::busy) << "a refused attempt leaves the holder's lock";
  first.reset();
  EXPECT_EQ(FolderLock(file).outcome(), Outcome::held);
  EXPECT_TRUE(fs::is_regular_file(file)) << "the file stays for the next holder";
}

TEST(FolderLock, TheFileIsMadeOwnerOnlyAndKeepsWhatItHolds) {
  TempDir dir;
  {
    FolderLock lock(dir / "new.lock");
    ASSERT_EQ(lock.outcome(), Outcome::held);
  }
#ifndef _WIN32  // Windows keeps no POSIX permission bits
  EXPECT_EQ(fs::status(dir / "new.lock").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  testing::write_file(dir / "old.lock", "left by hand");
  {
    FolderLock lock(dir / "old.lock");
    EXPECT_EQ(lock.outcome(), Outcome::held);
  }
  EXPECT_EQ(testing::read_file(dir / "old.lock"), "left by hand");
}

TEST(FolderLock, AFileThatCannotBeOpenedHoldsNothing) {
  TempDir dir;
  fs::create_directories(dir / "a folder");
  testing::write_file(dir / "target", "x");
  std::vector<fs::path> files = {dir / "missing" / "trelm.lock", dir / "a folder"};
#ifndef _WIN32
  // A FIFO opens for reading and writing at once, and would take a lock.
  ASSERT_EQ(::mkfifo((dir / "a fifo").c_str(), 0600), 0);
  files.push_back(dir / "a fifo");
#endif
  // Where links can be made (not under wine, nor on Windows without the right).
  std::error_code no_links;
  fs::create_symlink(dir / "target", dir / "a link", no_links);
  if (!no_links) files.push_back(dir / "a link");
  for (const fs::path& file : files) {
    EXPECT_EQ(FolderLock(file).outcome(), Outcome::cannot_open) << file;
  }
}

#ifndef _WIN32
using testing::account_name;
using testing::kOtherAccount;

TEST(FolderLock, AFileOfAnotherAccountIsNotTaken) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another account";
  TempDir dir;
  testing::write_file(dir / "trelm.lock", "");
  ASSERT_EQ(::chown((dir / "trelm.lock").c_str(), kOtherAccount, kOtherAccount), 0);
  FolderLock lock(dir / "trelm.lock");
  EXPECT_EQ(lock.outcome(), Outcome::other_owner);
  EXPECT_EQ(lock.owner(), account_name(kOtherAccount));
  EXPECT_EQ(FolderLock(dir / "trelm.lock").outcome(), Outcome::other_owner) << "nor is it locked";
}

// A FIFO that this account may only read: opening it for reading alone
// waits for a writer, for ever. Tried as another account, in a child that
// an alarm ends should the open wait.
TEST(FolderLock, AFifoThatCannotBeWrittenIsRefusedWithoutWaiting) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can try it as another account";
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path fifo = dir / "trelm.lock";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int status =
      testing::exit_status_as_other_account([&] { return FolderLock(fifo).outcome() == Outcome::cannot_open ? 0 : 1; });
  EXPECT_EQ(status, 0) << "1: it took the FIFO for a lock file; -1: the open waited until the alarm ended it, "
                          "or there is no other account";
}
#endif

}  // namespace
}  // namespace trelm
