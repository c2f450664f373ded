/*
 * Checks how report folders are written and tidied. write_folder_atomic puts a set of named files
 * into a folder and replaces any folder of that name as a whole. tidy_report_folders removes .tmp
 * folders left by an interrupted write. It restores a set-aside .old.tmp folder when no finished
 * folder has taken its place.
 */
#include "app/report_folder.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

TEST(WriteFolderAtomic, AFolderOfTheSameNameIsReplacedWhole) {
  TempDir dir;
  const fs::path folder = dir / "reports" / "2024-06-30 12.00.00";
  write_folder_atomic(folder, {{"report.md", "first"}, {"audit.json", "{}"}});
  EXPECT_EQ(names_in(dir / "reports"), std::set<std::string>{"2024-06-30 12.00.00"});
  EXPECT_EQ(read_file(folder / "report.md"), "first");

  // A file the earlier folder held and the new one does not is gone too.
  write_file(folder / "stray.txt", "of the earlier folder");
  // The stray file must not survive, so the folder is replaced as a whole rather than written over
  // file by file.
  write_folder_atomic(folder, {{"report.md", "second"}, {"audit.json", "[]"}});
  EXPECT_EQ(names_in(dir / "reports"), std::set<std::string>{"2024-06-30 12.00.00"});
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"audit.json", "report.md"}));
  EXPECT_EQ(read_file(folder / "report.md"), "second");
  EXPECT_EQ(read_file(folder / "audit.json"), "[]");
}

TEST(TidyReportFolders, RemovesCutShortFoldersAndPutsBackOneSetAside) {
  TempDir dir;
  const fs::path reports = dir / "reports";
  write_file(reports / "2024-06-30 12.00.00" / "report.md", "finished");
  write_file(reports / "2024-06-30 12.00.00.tmp" / "report.md", "being written");
  // Its finished successor 12.00.00 is in place, so this set-aside copy is discarded.
  write_file(reports / "2024-06-30 12.00.00.old.tmp" / "report.md", "set aside, its successor in place");
  write_file(reports / "2024-06-30 12.00.01.old.tmp" / "report.md", "set aside, no successor");
  // 12.00.01 has only a cut-short successor, so that successor is dropped and the set-aside folder
  // comes back under the plain name.
  write_file(reports / "2024-06-30 12.00.01.tmp" / "report.md", "its successor, cut short");
  tidy_report_folders(reports);
  EXPECT_EQ(names_in(reports), (std::set<std::string>{"2024-06-30 12.00.00", "2024-06-30 12.00.01"}));
  EXPECT_EQ(read_file(reports / "2024-06-30 12.00.00" / "report.md"), "finished");
  EXPECT_EQ(read_file(reports / "2024-06-30 12.00.01" / "report.md"), "set aside, no successor");
  // A missing folder is no error; the call returns without throwing.
  tidy_report_folders(dir / "no such folder");
}

}  // namespace
}  // namespace trelm
