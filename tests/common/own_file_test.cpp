/*
 * Checks that read_own_file returns the bytes of this account's own owner-only regular file when
 * its size is within the limit, and nullopt for a missing entry, a folder, a link, a FIFO, a file
 * the group may read or others may write, another account's file, or a file over the limit.
 */
#include "common/own_file.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/other_account.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

// Replacing the permissions makes the mode exactly owner read and write, whatever the creation
// mask left, so these files start out as ones read_own_file accepts.
void write_owner_only(const fs::path& path, const std::string& content) {
  testing::write_file(path, content);
  fs::permissions(path, kOwnerOnly, fs::perm_options::replace);
}

TEST(ReadOwnFile, ReadsAFileOfThisAccountsUpToItsLimit) {
  TempDir dir;
  write_owner_only(dir / "page.html", "<p>page</p>\n");
  // The content is 12 bytes, so a limit equal to the size reads and one byte less refuses; an
  // empty file with a limit of 0 reads as an empty string, not nullopt.
  EXPECT_EQ(read_own_file(dir / "page.html", 12), "<p>page</p>\n");
  EXPECT_EQ(read_own_file(dir / "page.html", 11), std::nullopt) << "one byte over the limit";
  write_owner_only(dir / "empty", "");
  EXPECT_EQ(read_own_file(dir / "empty", 0), "");
}

TEST(ReadOwnFile, RefusesWhatIsNotARegularFileOfItsOwn) {
  TempDir dir;
  write_owner_only(dir / "page.html", "page");
  fs::create_directory(dir / "folder");
  std::error_code no_links;
  fs::create_symlink(dir / "page.html", dir / "link.html", no_links);
  struct Case {
    const char* name;
    fs::path path;
  };
  std::vector<Case> cases = {{"missing", dir / "missing.html"}, {"a folder", dir / "folder"}};
  if (!no_links) cases.push_back({"a link to one", dir / "link.html"});
#ifndef _WIN32
  testing::write_file(dir / "shared.html", "page");
  fs::permissions(dir / "shared.html", kOwnerOnly | fs::perms::group_read, fs::perm_options::replace);
  cases.push_back({"a file the group may read", dir / "shared.html"});
  write_owner_only(dir / "writable.html", "page");
  fs::permissions(dir / "writable.html", fs::perms::others_write, fs::perm_options::add);
  cases.push_back({"a file others may write", dir / "writable.html"});
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  cases.push_back({"a FIFO, which is not waited on", dir / "fifo"});
  if (::geteuid() == 0) {
    write_owner_only(dir / "theirs.html", "page");
    ASSERT_EQ(::chown((dir / "theirs.html").c_str(), testing::kOtherAccount, testing::kOtherAccount), 0);
    cases.push_back({"another account's", dir / "theirs.html"});
  }
#endif
  // A limit of 1024 is far above each page's 4 bytes, so every nullopt here comes from what the
  // entry is, not from its size.
  for (const Case& c : cases) EXPECT_EQ(read_own_file(c.path, 1024), std::nullopt) << c.name;
}

}  // namespace
}  // namespace trelm
