// The one listing of the statements folder, which the state view shows and
// the audit reads: only regular files of the folder's own with UTF-8 names,
// in the names' byte order.
#include "app/statement_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf8_path.hpp"
#include "tests/support/temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/bound_socket.hpp"
#endif

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> names_of(const StatementFiles& files) {
  std::vector<std::string> names;
  for (const StatementFile& file : files) names.push_back(file.name);
  return names;
}

TEST(ListStatementFiles, OrdersTheNamesByTheirBytes) {
  TempDir dir;
  for (const char* name : {"b.csv", "a.csv", "Z.csv", "_x.csv", "a.csv.csv", "\xc3\xa9t\xc3\xa9.csv"}) {
    write_file(dir / "statements" / utf8_path(name), "Date,Amount\n");
  }
  const StatementFiles files = list_statement_files(dir / "statements");
  EXPECT_EQ(names_of(files),
            (std::vector<std::string>{"Z.csv", "_x.csv", "a.csv", "a.csv.csv", "b.csv", "\xc3\xa9t\xc3\xa9.csv"}));
  for (const StatementFile& file : files) EXPECT_EQ(file.path, dir / "statements" / utf8_path(file.name));
}

TEST(ListStatementFiles, GivesNoneWithoutAFolder) {
  TempDir dir;
  write_file(dir / "a file", "Date,Amount\n");
  for (const char* place : {"missing", "a file"}) EXPECT_TRUE(list_statement_files(dir / place).empty()) << place;
}

#ifndef _WIN32
// Entries placed by hand beside a stored statement: only the statement is
// listed, and only it counts as a statement file.
TEST(ListStatementFiles, LeavesOutWhatTheRoutesCouldNotHaveStored) {
  TempDir dir;
  const fs::path folder = dir / "statements";
  write_file(folder / "bank.csv", "Date,Amount\n2024-05-01,1\n");
  write_file(dir / "elsewhere" / "other.csv", "Date,Amount\n2024-05-01,1\n");
  fs::create_directories(folder / "folder.csv");
  ASSERT_EQ(mkfifo((folder / "fifo.csv").c_str(), 0600), 0);
  const testing::BoundSocket socket(folder / "socket.csv");
  ASSERT_TRUE(socket.bound());
  fs::create_symlink(dir / "elsewhere" / "other.csv", folder / "link.csv");
  fs::create_directory_symlink(dir / "elsewhere", folder / "linked-folder.csv");
  fs::create_symlink(dir / "nowhere.csv", folder / "dangling.csv");
  write_file(folder / "caf\xe9.csv", "Date,Amount\n2024-05-01,1\n");  // Latin-1, not UTF-8

  EXPECT_EQ(names_of(list_statement_files(folder)), std::vector<std::string>{"bank.csv"});
  EXPECT_TRUE(is_statement_file(folder / "bank.csv"));
  for (const char* name :
       {"folder.csv", "fifo.csv", "socket.csv", "link.csv", "linked-folder.csv", "dangling.csv", "gone.csv"}) {
    EXPECT_FALSE(is_statement_file(folder / name)) << name;
  }
}

// The program never wrote into a folder that a link names.
TEST(ListStatementFiles, GivesNoneForALinkedFolder) {
  TempDir dir;
  write_file(dir / "elsewhere" / "bank.csv", "Date,Amount\n2024-05-01,1\n");
  fs::create_directory_symlink(dir / "elsewhere", dir / "statements");
  EXPECT_TRUE(list_statement_files(dir / "statements").empty());
}
#endif

}  // namespace
}  // namespace trelm
