/*
 * Tests how a second start finds the address of an already running program through the launch page
 * that program wrote for its data folder. running_page_address returns the address only from a
 * page exactly as launch_page writes it, and not through a launch folder that is a symlink.
 * reach_running_page prints the address, or looks again after an injected pause for a page not yet
 * written, up to kLooksForAComingPage looks.
 */
#include "app/running_page.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>

#include "app/data_folder.hpp"
#include "app/launch_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kAddress =
    "http://127.0.0.1:49152/#t=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A pause that only counts itself, so that no test waits on the clock.
struct CountedPause {
  int count = 0;
  // The callback captures this, so the CountedPause must outlive every call made through it.
  std::function<void()> pause() {
    return [this] { ++count; };
  }
};

TEST(RunningPage, IsTheAddressTheRunningProgramsLaunchPageLeadsTo) {
  TempDir dir;
  const LaunchFile launch(dir.path(), kAddress);
  ASSERT_FALSE(launch.path().empty());
  EXPECT_EQ(running_page_address(dir.path()), kAddress);

  std::ostringstream out;
  CountedPause waited;
  // A page already there is reported at once with no pause, and the message names both the data
  // folder and the address.
  EXPECT_TRUE(reach_running_page(dir.path(), false, out, waited.pause()));
  EXPECT_EQ(out.str(), "Trelm Audit is already running with the data folder " + dir.path().string() +
                           ".\nOpen: " + kAddress + "\n");
  EXPECT_EQ(waited.count, 0);
}

// The program writes its page a moment after it takes the folder: a second
// start in between waits for it, and no longer than its looks.
TEST(RunningPage, IsWaitedForWhileNotThereYetAndNoLonger) {
  TempDir dir;
  std::optional<LaunchFile> launch;
  int pauses = 0;
  // The page appears during the third pause, so the next look finds it and no further pause
  // happens.
  auto written_at_the_third_pause = [&] {
    if (++pauses == 3) launch.emplace(dir.path(), kAddress);
  };
  std::ostringstream out;
  EXPECT_TRUE(reach_running_page(dir.path(), false, out, written_at_the_third_pause));
  EXPECT_EQ(pauses, 3);
  EXPECT_NE(out.str().find("Open: " + kAddress), std::string::npos) << out.str();

  TempDir never_written;
  CountedPause waited;
  EXPECT_FALSE(reach_running_page(never_written.path(), false, out, waited.pause()));
  // A page that never comes is looked for kLooksForAComingPage times, with a pause only between
  // looks, so there is one pause fewer than looks.
  EXPECT_EQ(waited.count, kLooksForAComingPage - 1);
}

TEST(RunningPage, IsNotFoundWithoutALaunchPageAsTheProgramWroteIt) {
  TempDir dir;
  EXPECT_EQ(running_page_address(dir.path()), std::nullopt) << "no page";
  // Text appended after the page as launch_page writes it is enough to refuse it as the running
  // page.
  testing::write_file(launch_file(dir.path()), launch_page(kAddress) + "<p>more</p>\n");
  fs::permissions(launch_file(dir.path()), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_EQ(running_page_address(dir.path()), std::nullopt) << "a page changed";

  std::ostringstream out;
  CountedPause waited;
  EXPECT_FALSE(reach_running_page(dir.path(), false, out, waited.pause()));
  // The page is refused the same way whichever value the flag takes, and with no pause.
  EXPECT_FALSE(reach_running_page(dir.path(), true, out, waited.pause()));
  EXPECT_EQ(out.str(), "") << "nothing said: the refusal says it";
  EXPECT_EQ(waited.count, 0) << "a page that is there but changed does not change back";
}

TEST(RunningPage, IsNotFoundThroughALaunchFolderThatIsALink) {
  TempDir dir;
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir / "data");
  const LaunchFile elsewhere(dir / "elsewhere", kAddress);
  ASSERT_FALSE(elsewhere.path().empty());
  std::error_code no_links;
  // Passing an error code makes a failure to create the link come back here instead of throwing,
  // so the test can skip where links cannot be made.
  fs::create_directory_symlink(launch_folder(dir / "elsewhere"), launch_folder(dir / "data"), no_links);
  if (no_links) GTEST_SKIP() << "links cannot be made here: " << no_links.message();
  ASSERT_EQ(running_page_address(dir / "elsewhere"), kAddress);
  EXPECT_EQ(running_page_address(dir / "data"), std::nullopt);
  std::ostringstream out;
  CountedPause waited;
  EXPECT_FALSE(reach_running_page(dir / "data", false, out, waited.pause()));
  EXPECT_EQ(waited.count, 0) << "nor is one waited for through a link";
}

}  // namespace
}  // namespace trelm
