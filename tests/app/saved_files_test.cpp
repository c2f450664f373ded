// What forget removes, and what it says is still there when something
// cannot go. The tests run as root, whom no permission stops, so what
// cannot go is made so in ways that stop root too: a folder where a file of
// the program's belongs, and (where the file system allows it) a folder
// marked immutable.
#include "app/saved_files.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/app/app_fixture.hpp"
#include "tests/support/immutable_folder.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::entries_under;
using testing::TempDir;
using testing::write_file;

const char* const kSaved[] = {
    "state.json",
    "detected.json",
    "state.json.tmp",
    "detected.json.tmp",
    ".incoming-bank.csv",
    "statements/bank.csv",
    "statements/card.csv",
    "reports/2024-05-01 10.00.00/report.md",
    "reports/2024-05-02 10.00.00/report.md",
};

void write_saved(const fs::path& data) {
  for (const char* file : kSaved) write_file(data / file, "saved");
  write_file(data / "notes.txt", "the person's own");
}

TEST(RemoveSavedFiles, RemovesWhatWasSavedAndSaysNothingRemains) {
  TempDir dir;
  write_saved(dir.path());
  EXPECT_EQ(remove_saved_files(dir.path()), std::vector<fs::path>{});
  EXPECT_EQ(entries_under(dir.path()), std::set<std::string>{"notes.txt"});
  EXPECT_EQ(remove_saved_files(dir.path()), std::vector<fs::path>{}) << "nothing to remove the second time";
}

// An upload still coming is not a leftover: its file stays, and is not
// named as something that could not go.
TEST(RemoveSavedFiles, LeavesTheUploadsBeingReceived) {
  TempDir dir;
  write_saved(dir.path());
  write_file(dir / ".incoming-2-bank.csv", "coming");
  const fs::path coming = dir / ".incoming-2-bank.csv";
  EXPECT_EQ(remove_saved_files(dir.path(), [&coming](const fs::path& staged) { return staged == coming; }),
            std::vector<fs::path>{});
  EXPECT_EQ(entries_under(dir.path()), (std::set<std::string>{"notes.txt", ".incoming-2-bank.csv"}));
}

// A folder named state.json holding a file is not a file the program
// wrote, and no one removes a folder that is not empty as a file.
TEST(RemoveSavedFiles, NamesAFolderLeftAtAFilesName) {
  TempDir dir;
  write_saved(dir.path());
  fs::remove(dir / "state.json");
  write_file(dir / "state.json" / "inside", "kept");
  EXPECT_EQ(remove_saved_files(dir.path()), std::vector<fs::path>{dir / "state.json"});
  EXPECT_EQ(entries_under(dir.path()), (std::set<std::string>{"notes.txt", "state.json", "state.json/inside"}));
}

// One report that cannot go: everything else goes, the other report too,
// and the reports folder is named as still there.
TEST(RemoveSavedFiles, RemovesAllItCanAndNamesTheFolderThatStays) {
  TempDir dir;
  write_saved(dir.path());
  const testing::ImmutableFolder held(dir / "reports" / "2024-05-01 10.00.00");
  if (!held.holds()) GTEST_SKIP() << "this file system cannot mark a folder immutable here";
  EXPECT_EQ(remove_saved_files(dir.path()), std::vector<fs::path>{dir / "reports"});
  EXPECT_EQ(entries_under(dir.path()), (std::set<std::string>{"notes.txt", "reports", "reports/2024-05-01 10.00.00",
                                                              "reports/2024-05-01 10.00.00/report.md"}));
}

}  // namespace
}  // namespace trelm
