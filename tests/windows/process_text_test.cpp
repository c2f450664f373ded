/*
 * Tests, on Windows, that environment values are read from the wide environment as UTF-8, and that
 * history files, their visits and the default data folder are found under a profile path with
 * characters outside every ANSI code page. The first test sets its variable directly with
 * SetEnvironmentVariableW. The second points LOCALAPPDATA and APPDATA into a temporary profile
 * through ScopedEnv.
 */
#include "common/process_text.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "common/utf8_path.hpp"
#include "detect/history.hpp"
#include "detect/history_files.hpp"
#include "tests/support/history_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// "Zoë 日本", a user name outside every ANSI code page at once.
const std::string kUserName = "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC";

TEST(Environment, ReadsTheWideEnvironmentAsUtf8) {
  struct Case {
    const wchar_t* value;  // nullptr: unset
    std::optional<std::string> read;
  };
  // The cases cover a non-ASCII path, a character above U+FFFF (a surrogate pair in UTF-16, four
  // bytes in UTF-8), an empty value that must read as set and empty, and nullptr, which removes
  // the variable.
  const Case cases[] = {
      {L"C:\\Users\\Zo\u00eb \u65e5\u672c\\AppData\\Roaming", "C:\\Users\\" + kUserName + "\\AppData\\Roaming"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {L"", ""},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // All cases share one name, so each one replaces the value left by the one before.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TRELM_TEST_VALUE", c.value));
    EXPECT_EQ(environment_utf8("TRELM_TEST_VALUE"), c.read) << c.read.value_or("(unset)");
  }
}

TEST(Environment, HistoryAndTheDataFolderAreFoundUnderANonAsciiProfile) {
  TempDir dir;
  const fs::path profile = dir.path() / utf8_path(kUserName);
  const fs::path local = profile / "AppData" / "Local";
  const fs::path roaming = profile / "AppData" / "Roaming";
  // The Chrome profile folder name is non-ASCII too.
  const fs::path chrome = local / "Google" / "Chrome" / "User Data" / utf8_path("Profil \xC3\xA9t\xC3\xA9") / "History";
  testing::write_chrome_history(chrome, {{"https://app.slack.com/client", 1'700'000'000, 30}});
  ScopedEnv local_variable("LOCALAPPDATA", path_utf8(local));
  ScopedEnv roaming_variable("APPDATA", path_utf8(roaming));

  const std::vector<fs::path> found = find_history_files();
  ASSERT_EQ(found, std::vector<fs::path>{chrome});
  HistoryRead read = read_history(found.front(), 0);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.visits.size(), 1u);
  EXPECT_EQ(read.visits.front().host, "app.slack.com");

  // Creating the folder and checking it through the profile path shows that the UTF-8 path names
  // the same folder on disk.
  EXPECT_EQ(default_data_dir(), roaming / "Trelm Audit");
  fs::create_directories(default_data_dir());
  EXPECT_TRUE(fs::is_directory(profile / "AppData" / "Roaming" / "Trelm Audit"));
}

}  // namespace
}  // namespace trelm
