// The program started where other accounts of the computer can reach: a
// history-copy folder of another account in the temporary folder, a data
// folder or a lock file that another account owns, a FIFO at the lock
// file's name, and a data folder whose mode lets others in. What is another
// account's is neither used nor removed, a refused start reads and writes
// nothing, and a folder that was there keeps the mode its owner gave it.
// Handing a file to another account takes root, as the tests run in CI.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/folder_lock.hpp"
#include "tests/robust/served_program.hpp"
#include "tests/support/other_account.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::ended_process_id;
using testing::ProgramResult;
using testing::StartedProgram;
using testing::TempDir;

using testing::account_name;
using testing::kOtherAccount;

// Gives `path` and everything under it to the other account.
void give_away(const fs::path& path) {
  ASSERT_EQ(::lchown(path.c_str(), kOtherAccount, kOtherAccount), 0) << path;
  if (fs::is_directory(fs::symlink_status(path))) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kOtherAccount, kOtherAccount), 0) << entry.path();
    }
  }
}

// Every entry under `folder` with the content of each file, its mode and
// its owner, to show that nothing was written, changed or removed.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  auto describe = [](const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    std::string text = std::to_string(status.st_mode) + " " + std::to_string(status.st_uid);
    if (S_ISREG(status.st_mode)) text += " " + testing::read_file(path);
    return text;
  };
  entries["."] = describe(folder);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    entries[entry.path().lexically_relative(folder).string()] = describe(entry.path());
  }
  return entries;
}

mode_t mode_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

ProgramResult run_on(const TempDir& dir, const fs::path& data) {
  return testing::run_program({"--no-open", "--data", data.string()},
                              {"TMPDIR=" + dir.path().string(), "TRELM_TELEMETRY_URL=off"});
}

std::string refused(const std::string& what, uid_t owner) {
  return "trelm-audit: " + what + " belongs to the account " + account_name(owner) +
         ", not to you: that account could change or remove your choices there, so Trelm won't use it; choose a "
         "folder of your own with --data\nPress Enter to close.\n";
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

TEST(OtherAccounts, ADataFolderOrLockFileOfAnotherAccountIsRefusedHavingReadAndWrittenNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another account";
  TempDir dir;
  const std::string choices = R"({"added": ["Slack"]})";
  struct Case {
    std::string label;
    fs::path data;
    std::string what;  // what the message names
    std::function<void()> lay_out;
  };
  const Case cases[] = {
      {"their folder", dir / "theirs", "the data folder " + (dir / "theirs").string(),
       [&] {
         testing::write_file(dir / "theirs" / "state.json", choices);
         give_away(dir / "theirs");
       }},
      {"a link to their folder", dir / "link", "the data folder " + (dir / "link").string(),
       [&] {
         testing::write_file(dir / "linked" / "state.json", choices);
         give_away(dir / "linked");
         fs::create_directory_symlink(dir / "linked", dir / "link");
       }},
      {"their lock file in our folder", dir / "ours", (dir / "ours" / "trelm.lock").string(),
       [&] {
         testing::write_file(dir / "ours" / "state.json", choices);
         testing::write_file(dir / "ours" / "trelm.lock", "");
         give_away(dir / "ours" / "trelm.lock");
       }},
  };
  for (const Case& c : cases) {
    c.lay_out();
    const auto before = snapshot(c.data);

    ProgramResult result = run_on(dir, c.data);
    EXPECT_EQ(result.status, 1) << c.label;
    EXPECT_EQ(result.out, "") << c.label;
    EXPECT_EQ(result.err, refused(c.what, kOtherAccount)) << c.label;
    EXPECT_EQ(snapshot(c.data), before) << c.label << ": no lock file made, no mode changed";
  }
}

// As root the FIFO opens for writing too, and took the lock.
TEST(OtherAccounts, AFifoAtTheLockFileIsRefusedAsAnOddLockFile) {
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  ASSERT_EQ(::mkfifo((data / "trelm.lock").c_str(), 0600), 0);
  ProgramResult result = run_on(dir, data);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "trelm-audit: " + (data / "trelm.lock").string() + ": cannot open\nPress Enter to close.\n");
}

TEST(OtherAccounts, AFolderThatWasThereKeepsItsModeAndTheBannerSaysWhoMayLookIn) {
  TempDir dir;
  const std::string open_line = "Others on this computer may look into it: its permissions let them in.\n";
  struct Case {
    mode_t mode;
    bool open;
  };
  // 01777: a folder shared by everyone, whose sticky bit keeps each
  // account's files from the others.
  const Case cases[] = {{0755, true}, {01777, true}, {0710, true}, {0700, false}};
  for (const Case& c : cases) {
    const fs::path data = dir / ("data-" + std::to_string(c.mode));
    fs::create_directories(data);
    ASSERT_EQ(::chmod(data.c_str(), c.mode), 0);
    {
      StartedProgram program({"--no-open", "--data", data.string()},
                             {"TMPDIR=" + dir.path().string(), "TRELM_TELEMETRY_URL=off"});
      const std::string banner = program.read_lines(c.open ? 5 : 4);
      EXPECT_NE(banner.find("Your data stays in " + data.string() + "\n" + (c.open ? open_line : "Stop it")),
                std::string::npos)
          << banner;
    }
    EXPECT_EQ(mode_of(data), c.mode) << std::oct << c.mode;
  }

  // A start refused because the folder is in use changes nothing either.
  const fs::path shared = dir / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
  FolderLock held(shared / "trelm.lock");
  ASSERT_EQ(held.outcome(), FolderLock::Outcome::held);
  EXPECT_EQ(run_on(dir, shared).status, 1);
  EXPECT_EQ(mode_of(shared), 0755u);
}

}  // namespace
}  // namespace trelm
