#include "common/durable_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

// An upload is written as it comes and counted by name before it is whole
// on the disk.
TEST(SyncedFileWriter, WritesThePiecesInOrderAndTheFileReadsByNameMeanwhile) {
  TempDir dir;
  write_file(dir / "upload.csv", "an older, longer content");
  SyncedFileWriter file(dir / "upload.csv");
  ASSERT_TRUE(file.is_open());
  ASSERT_TRUE(file.append("Date,Description,"));
  ASSERT_TRUE(file.append(""));
  ASSERT_TRUE(file.append("Amount\n"));
  EXPECT_EQ(read_file(dir / "upload.csv"), "Date,Description,Amount\n");
  ASSERT_TRUE(file.finish());
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(file.finish());
  EXPECT_EQ(read_file(dir / "upload.csv"), "Date,Description,Amount\n");
}

// What a power cut would show, had a write skipped its flush: the file
// empty. Nothing else tells, so each write is checked by the flushes it
// asked for, of the file and, where the system needs it, of the folder.
TEST(WriteSynced, EveryWriteForcesItsFileToTheDiskAndSyncFolderTheFolder) {
  TempDir dir;
#ifdef _WIN32
  const long folder_syncs = 0;  // MoveFileEx records a rename durably itself
#else
  const long folder_syncs = 1;
#endif
  fs::create_directory(dir / "folder");
  struct Case {
    const char* what;
    std::function<void()> write;
    long files;
    long folders;
  };
  const Case cases[] = {
      {"write_synced", [&] { EXPECT_TRUE(write_synced(dir / "state.json", "{}")); }, 1, 0},
      {"write_synced over a file", [&] { EXPECT_TRUE(write_synced(dir / "state.json", "{\"a\": 1}")); }, 1, 0},
      {"a writer in pieces",
       [&] {
         SyncedFileWriter file(dir / "upload.csv");
         EXPECT_TRUE(file.append("Date,Description,"));
         EXPECT_TRUE(file.append("Amount\n"));
         EXPECT_TRUE(file.finish());
       },
       1, 0},
      {"a writer that could not open", [&] { EXPECT_FALSE(write_synced(dir / "folder", "bytes")); }, 0, 0},
      {"sync_folder", [&] { sync_folder(dir.path()); }, 0, folder_syncs},
  };
  for (const Case& c : cases) {
    const SyncCounts before = sync_counts();
    c.write();
    const SyncCounts after = sync_counts();
    EXPECT_EQ(after.files - before.files, c.files) << c.what;
    EXPECT_EQ(after.folders - before.folders, c.folders) << c.what;
  }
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
    SyncedFileWriter file(dir / name);
    EXPECT_FALSE(file.is_open()) << name;
    EXPECT_FALSE(file.append("bytes")) << name;
    EXPECT_FALSE(file.finish()) << name;
  }
  EXPECT_EQ(read_file(dir / "elsewhere.txt"), "the person's own");
  EXPECT_FALSE(fs::exists(dir / "missing.txt"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
}
#endif

}  // namespace
}  // namespace trelm
