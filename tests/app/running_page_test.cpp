#include "app/running_page.hpp"

#include <gtest/gtest.h>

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

TEST(RunningPage, IsTheAddressTheRunningProgramsLaunchPageLeadsTo) {
  TempDir dir;
  const LaunchFile launch(dir.path(), kAddress);
  ASSERT_FALSE(launch.path().empty());
  EXPECT_EQ(running_page_address(dir.path()), kAddress);

  std::ostringstream out;
  EXPECT_TRUE(reach_running_page(dir.path(), false, out));
  EXPECT_EQ(out.str(), "Trelm Audit is already running with the data folder " + dir.path().string() +
                           ".\nOpen: " + kAddress + "\n");
}

TEST(RunningPage, IsNotFoundWithoutALaunchPageAsTheProgramWroteIt) {
  TempDir dir;
  EXPECT_EQ(running_page_address(dir.path()), std::nullopt) << "no page";
  testing::write_file(launch_file(dir.path()), launch_page(kAddress) + "<p>more</p>\n");
  fs::permissions(launch_file(dir.path()), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  EXPECT_EQ(running_page_address(dir.path()), std::nullopt) << "a page changed";

  std::ostringstream out;
  EXPECT_FALSE(reach_running_page(dir.path(), false, out));
  EXPECT_FALSE(reach_running_page(dir.path(), true, out));
  EXPECT_EQ(out.str(), "") << "nothing said: the refusal says it";
}

TEST(RunningPage, IsNotFoundThroughALaunchFolderThatIsALink) {
  TempDir dir;
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir / "data");
  const LaunchFile elsewhere(dir / "elsewhere", kAddress);
  ASSERT_FALSE(elsewhere.path().empty());
  std::error_code no_links;
  fs::create_directory_symlink(launch_folder(dir / "elsewhere"), launch_folder(dir / "data"), no_links);
  if (no_links) GTEST_SKIP() << "links cannot be made here: " << no_links.message();
  ASSERT_EQ(running_page_address(dir / "elsewhere"), kAddress);
  EXPECT_EQ(running_page_address(dir / "data"), std::nullopt);
}

}  // namespace
}  // namespace trelm
