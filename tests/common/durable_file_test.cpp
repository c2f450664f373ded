#include "common/durable_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(WriteSynced, WritesANewFileOrReplacesAnOldOne) {
  TempDir dir;
  ASSERT_TRUE(write_synced(dir / "new.txt", "new bytes"));
  EXPECT_EQ(read_file(dir / "new.txt"), "new bytes");
  ASSERT_TRUE(write_synced(dir / "new.txt", "less"));
  EXPECT_EQ(read_file(dir / "new.txt"), "less");
}

#ifndef _WIN32
// What a person or another program may leave at a name the program writes
// under: each is refused and left as it was. A FIFO would otherwise hold
// the writer (and this test) for ever; a link would carry the bytes to the
// file it names.
TEST(WriteSynced, WritesNothingButARegularFileOfItsOwn) {
  TempDir dir;
  write_file(dir / "elsewhere.txt", "the person's own");
  fs::create_symlink(dir / "elsewhere.txt", dir / "link.txt");
  fs::create_symlink(dir / "missing.txt", dir / "dangling.txt");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir / "folder");
  for (const char* name : {"link.txt", "dangling.txt", "fifo", "folder"}) {
    EXPECT_FALSE(write_synced(dir / name, "bytes")) << name;
  }
  EXPECT_EQ(read_file(dir / "elsewhere.txt"), "the person's own");
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}
#endif

}  // namespace
}  // namespace trelm
