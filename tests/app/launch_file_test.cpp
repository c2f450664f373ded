/*
 * Tests the launch page, an HTML file that sends a browser straight to an address, and the file
 * and folder that hold it. launch_page builds the page and percent-encodes anything that could
 * break out of an attribute, the script string or the refresh value. launch_page_address reads the
 * address back and accepts only a page that launch_page would write. LaunchFile writes the page
 * for its lifetime and removes it and its folder at the end. remove_launch_leftovers clears what
 * an interrupted run left, without going through a link.
 */
#include "app/launch_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/data_folder.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(LaunchPage, ForwardsToTheAddressAtOnce) {
  const std::string address =
      "http://127.0.0.1:49152/#t=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  // The address appears three times, in the refresh, the link and location.replace, and all three
  // must carry it.
  EXPECT_EQ(launch_page(address),
            "<!DOCTYPE html>\n"
            "<html lang=\"en\">\n"
            "<head>\n"
            "<meta charset=\"utf-8\">\n"
            "<meta name=\"referrer\" content=\"no-referrer\">\n"
            "<meta http-equiv=\"refresh\" content=\"0; url=" +
                address +
                "\">\n"
                "<title>Trelm Audit</title>\n"
                "</head>\n"
                "<body>\n"
                "<p><a href=\"" +
                address +
                "\">Open Trelm Audit</a></p>\n"
                "<script>location.replace(\"" +
                address +
                "\");</script>\n"
                "</body>\n"
                "</html>\n");
}

TEST(LaunchPage, AnAddressCannotEndTheMarkupTheScriptOrTheRefresh) {
  struct Case {
    std::string address;
    std::string url;  // as the page forwards to it
  };
  // Each address is paired with its encoded form: quotes, angle brackets, semicolons, backslashes,
  // spaces, control bytes and non-ASCII bytes become %XX, while & and # pass through.
  const Case cases[] = {
      {R"(http://x/"><script>alert(1)</script>)", "http://x/%22%3E%3Cscript%3Ealert(1)%3C/script%3E"},
      {"http://x/');alert(1);('", "http://x/%27)%3Balert(1)%3B(%27"},
      {"http://x/\\\";alert(1)//", "http://x/%5C%22%3Balert(1)//"},
      {"http://x/; url=http://elsewhere/", "http://x/%3B%20url=http://elsewhere/"},
      {"http://x/a\nb\x01 \xC3\xA9", "http://x/a%0Ab%01%20%C3%A9"},
      {"http://x/?a=1&b=2#t=f", "http://x/?a=1&b=2#t=f"},
  };
  const std::string plain = launch_page("http://x/");
  for (const Case& c : cases) {
    const std::string page = launch_page(c.address);
    // In the two HTML attributes & is written as &amp;, but the script string keeps it raw, so
    // only the first two searches use the escaped text.
    std::string in_html = std::regex_replace(c.url, std::regex("&"), "&amp;");
    EXPECT_NE(page.find("content=\"0; url=" + in_html + "\">"), std::string::npos) << page;
    EXPECT_NE(page.find("<a href=\"" + in_html + "\">"), std::string::npos) << page;
    EXPECT_NE(page.find("location.replace(\"" + c.url + "\");</script>"), std::string::npos) << page;
    // Each markup character must occur exactly as often as in the page for a harmless address, so
    // the address adds no quote or bracket of its own.
    for (char markup : {'<', '>', '"', '\''}) {
      EXPECT_EQ(std::count(page.begin(), page.end(), markup), std::count(plain.begin(), plain.end(), markup))
          << "only the page's own " << markup << ": " << page;
    }
  }
}

TEST(LaunchPageAddress, IsTheAddressThePageForwardsTo) {
  struct Case {
    std::string address;
    std::string found;  // the plain URL the page holds
  };
  const Case cases[] = {
      {"http://127.0.0.1:49152/#t=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
       "http://127.0.0.1:49152/#t=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
      {"http://x/?a=1&b=2#t=f", "http://x/?a=1&b=2#t=f"},
      {R"(http://x/"><script>alert(1)</script>)", "http://x/%22%3E%3Cscript%3Ealert(1)%3C/script%3E"},
      {"", ""},
  };
  // The round trip gives the encoded form, not the raw address: the third case comes back with %22
  // and %3C, and an empty address gives an empty string.
  for (const Case& c : cases) EXPECT_EQ(launch_page_address(launch_page(c.address)), c.found) << c.address;
}

TEST(LaunchPageAddress, RefusesAPageThatIsNotExactlyOneTheProgramWrites) {
  const std::string address = "http://127.0.0.1:49152/#t=00";
  const std::string page = launch_page(address);
  std::string other_refresh = page;
  // Points only the refresh at another URL and leaves the link and script as they were, so the
  // three no longer agree.
  other_refresh.replace(other_refresh.find("url=") + 4, address.size(), "http://127.0.0.1:1/#t=00000");
  // Each must be rejected: empty text, the page without its last newline or with one extra, text
  // before it, or a refresh or script that points elsewhere.
  const std::string cases[] = {
      "",
      page.substr(0, page.size() - 1),
      page + "\n",
      "<p>before</p>" + page,
      other_refresh,
      page.substr(0, page.find("<script>")) +
          "<script>location.replace(\"http://elsewhere/\");</script>\n</body>\n</html>\n",
  };
  for (const std::string& text : cases) EXPECT_EQ(launch_page_address(text), std::nullopt) << text;
}

TEST(LaunchFile, IsOwnerOnlyWhileItLivesAndGoesWithItsFolder) {
  TempDir dir;
  const std::string address = "http://127.0.0.1:1/#t=00";
  fs::path written;
  {
    LaunchFile launch(dir.path(), address);
    written = launch.path();
    // The path is absolute and equals launch_file for the folder, so it does not depend on the
    // working directory.
    ASSERT_EQ(written, fs::absolute(launch_file(dir.path())));
    EXPECT_EQ(testing::read_file(written), launch_page(address));
#ifndef _WIN32  // Windows keeps no POSIX permission bits
    EXPECT_EQ(fs::status(written).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
#endif
  }
  // The file and its folder are both gone once the object is destroyed.
  EXPECT_FALSE(fs::exists(written));
  EXPECT_FALSE(fs::exists(launch_folder(dir.path())));
}

// Files of the page's names in the folder a link names are the person's:
// neither the page's end nor the sweep removes them, and none is written.
TEST(LaunchFile, NeverWritesOrRemovesThroughALink) {
  TempDir dir;
  const fs::path page_name = launch_file(dir / "data").filename();
  testing::write_file(dir / "elsewhere" / page_name, "the person's own");
  testing::write_file(temporary_of(dir / "elsewhere" / page_name), "the person's own too");
  fs::create_directories(dir / "data");
  std::error_code no_links;
  // Makes the launch folder a link to a folder that already holds files with the page's name and
  // its temporary's name.
  fs::create_directory_symlink(dir / "elsewhere", launch_folder(dir / "data"), no_links);
  // Where the link cannot be created, the test is skipped rather than failed.
  if (no_links) GTEST_SKIP() << "links cannot be made here: " << no_links.message();
  {
    LaunchFile launch(dir / "data", "http://127.0.0.1:1/#t=00");
    // An empty path shows that nothing was written.
    EXPECT_TRUE(launch.path().empty());
  }
  remove_launch_leftovers(dir / "data");
  EXPECT_EQ(testing::read_file(dir / "elsewhere" / page_name), "the person's own");
  EXPECT_EQ(testing::read_file(temporary_of(dir / "elsewhere" / page_name)), "the person's own too");
  EXPECT_TRUE(fs::is_symlink(launch_folder(dir / "data"))) << "the person's link stays";
}

TEST(LaunchFile, TheSweepTakesWhatAKilledRunLeftAndNothingElse) {
  TempDir dir;
  testing::write_file(launch_file(dir.path()), "left by a killed run");
  testing::write_file(temporary_of(launch_file(dir.path())), "cut short");
  // The page and its cut-short temporary are both removed, and so is the folder they were in.
  remove_launch_leftovers(dir.path());
  EXPECT_FALSE(fs::exists(launch_folder(dir.path())));

  // A folder holding any other file keeps it: the sweep takes only the page and its temporary.
  testing::write_file(launch_folder(dir.path()) / "notes.txt", "the person's own");
  remove_launch_leftovers(dir.path());
  EXPECT_EQ(testing::read_file(launch_folder(dir.path()) / "notes.txt"), "the person's own");
}

}  // namespace
}  // namespace trelm
