#include "common/folder_lock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/temp_dir.hpp"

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
  // Where links can be made (not under wine, nor on Windows without the right).
  std::error_code no_links;
  fs::create_symlink(dir / "target", dir / "a link", no_links);
  if (!no_links) files.push_back(dir / "a link");
  for (const fs::path& file : files) {
    EXPECT_EQ(FolderLock(file).outcome(), Outcome::cannot_open) << file;
  }
}

}  // namespace
}  // namespace trelm
