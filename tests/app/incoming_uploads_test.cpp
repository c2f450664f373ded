/*
 * Checks the registry that hands out staged file names for statement uploads, and the scoped
 * upload built on it. claim returns a dot-prefixed path in the given folder and holds it in use
 * until release. IncomingUpload claims a path on construction and writes through file(); when it
 * goes out of scope it either has moved its file into place or removes it.
 */
#include "app/incoming_uploads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/app/app_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::entries_under;
using testing::read_file;
using testing::TempDir;

// Uploads of one name received side by side each get a file of their own,
// named as the stored statement ends; a name comes free once its upload ends.
TEST(IncomingUploads, EachUploadReceivedAtOnceHasAStagedFileOfItsOwn) {
  IncomingUploads uploads;
  const fs::path data = "data";
  EXPECT_EQ(uploads.claim(data, "bank.csv"), data / ".incoming-bank.csv");
  // While earlier claims of bank.csv are held, each further claim gets a number, 2 then 3;
  // card.csv, a different name, still gets the bare form.
  EXPECT_EQ(uploads.claim(data, "bank.csv"), data / ".incoming-2-bank.csv");
  EXPECT_EQ(uploads.claim(data, "card.csv"), data / ".incoming-card.csv");
  EXPECT_EQ(uploads.claim(data, "bank.csv"), data / ".incoming-3-bank.csv");
  EXPECT_TRUE(uploads.in_use(data / ".incoming-2-bank.csv"));
  uploads.release(data / ".incoming-bank.csv");
  EXPECT_FALSE(uploads.in_use(data / ".incoming-bank.csv"));
  EXPECT_TRUE(uploads.in_use(data / ".incoming-2-bank.csv"));
  // Once the bare name is released it is handed out again, even though 2 and 3 are still held.
  EXPECT_EQ(uploads.claim(data, "bank.csv"), data / ".incoming-bank.csv");
}

TEST(IncomingUpload, IsRemovedOnEveryWayOutButTheMoveAndThenNoLongerInUse) {
  TempDir dir;
  IncomingUploads uploads;
  {
    IncomingUpload dropped(uploads, dir.path(), "bank.csv");
    ASSERT_TRUE(dropped.file().append("cut short"));
    EXPECT_TRUE(fs::exists(dropped.path()));
    EXPECT_TRUE(uploads.in_use(dropped.path()));
  }
  // Leaving scope without move_to removed the partly written file and released its name, so the
  // folder is empty.
  EXPECT_EQ(entries_under(dir.path()), std::set<std::string>{});
  EXPECT_FALSE(uploads.in_use(dir / ".incoming-bank.csv"));
  {
    IncomingUpload stored(uploads, dir.path(), "bank.csv");
    ASSERT_TRUE(stored.file().append("Date,Description,Amount\n"));
    ASSERT_TRUE(stored.file().finish());
    stored.move_to(dir / "bank.csv");
  }
  // After move_to only the destination remains, and the staged name is no longer in use once the
  // upload ends.
  EXPECT_EQ(entries_under(dir.path()), std::set<std::string>{"bank.csv"});
  EXPECT_EQ(read_file(dir / "bank.csv"), "Date,Description,Amount\n");
  EXPECT_FALSE(uploads.in_use(dir / ".incoming-bank.csv"));
}

}  // namespace
}  // namespace trelm
