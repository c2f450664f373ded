/*
 * Checks how desktop_entry_names turns folders of application launcher files into display names,
 * and that installed_programs has nothing to report when no registry exists. Each case writes
 * files into a fresh TempDir and compares the returned list exactly, so order, duplicates and
 * untrimmed text all count. A file counts only when its name ends in the lowercase ".desktop".
 * From such a file, only the first plain Name= line inside the [Desktop Entry] section is taken.
 */
#include "detect/installed_programs.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// The section starts at a line beginning with "[Desktop Entry]" (trailing text is allowed) and
// ends at the next section header. The first Name= wins even when empty, its value keeps its
// spaces, and CRLF endings are stripped. Localised keys such as Name[fr] are not used.
TEST(DesktopEntryNames, TakesTheFirstNameOfTheEntrySection) {
  struct Case {
    std::string file;
    std::string content;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"slack.desktop", "[Desktop Entry]\nType=Application\nName=Slack\nExec=slack %U\n", {"Slack"}},
      {"crlf.desktop", "[Desktop Entry]\r\nName[de]=Zoom DE\r\nName=Zoom Workplace\r\n", {"Zoom Workplace"}},
      {"action-first.desktop",
       "[Desktop Action new-window]\nName=New Window\n\n[Desktop Entry]\nName=Firefox\n",
       {"Firefox"}},
      {"two-names.desktop", "[Desktop Entry]\nName=First\nName=Second\n", {"First"}},
      {"untrimmed.desktop", "\n\n[Desktop Entry]\nName= Spaced Out \n", {" Spaced Out "}},
      {"empty-name.desktop", "[Desktop Entry]\nName=\nName=Later\n", {""}},
      {"long-header.desktop", "[Desktop Entry] trailing\nName=Header Kept\n", {"Header Kept"}},
      {"name-before.desktop", "Name=Outside\n[Desktop Entry]\nExec=x\n", {}},
      {"name-after.desktop", "[Desktop Entry]\nExec=x\n[Desktop Action quit]\nName=Quit\n", {}},
      {"short-header.desktop", "[Desktop]\nName=Short Header\n", {}},
      {"localised-only.desktop", "[Desktop Entry]\nName[fr]=Nom\nGenericName=Browser\n", {}},
      {"no-section.desktop", "Name=Nowhere\n", {}},
      {"empty.desktop", "", {}},
      {"note.desktop.bak", "[Desktop Entry]\nName=Backup\n", {}},
      {"LOUD.DESKTOP", "[Desktop Entry]\nName=Capitals\n", {}},
      {"slack.Desktop", "[Desktop Entry]\nName=Mixed Case\n", {}},
      {"desktop", "[Desktop Entry]\nName=No Extension\n", {}},
  };
  // A new TempDir per case keeps each file alone in its folder, so an empty expected list proves
  // that file produced nothing.
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / c.file, c.content);
    EXPECT_EQ(desktop_entry_names({dir.path()}), c.names) << c.file;
  }
}

// Folders are read in list order and are not searched recursively. Missing paths and plain files
// are skipped, and a directory named like a .desktop file is ignored.
TEST(DesktopEntryNames, ReadsEachListableFolderInTheGivenOrder) {
  TempDir dir;
  write_file(dir / "first/a.desktop", "[Desktop Entry]\nName=Notion\n");
  write_file(dir / "second/b.desktop", "[Desktop Entry]\nName=Figma\n");
  write_file(dir / "second/deeper/c.desktop", "[Desktop Entry]\nName=Nested\n");
  fs::create_directories(dir / "second/folder.desktop");
  write_file(dir / "a-file", "[Desktop Entry]\nName=Not A Folder\n");
  // "first" appears twice, so its entry is read twice: the result is not deduplicated.
  std::vector<fs::path> folders = {dir / "second", dir / "missing", dir / "a-file", dir / "first", dir / "first"};
  EXPECT_EQ(desktop_entry_names(folders), (std::vector<std::string>{"Figma", "Notion", "Notion"}));
}

#ifndef _WIN32
// installed_programs is only compared with an empty list where _WIN32 is undefined.
TEST(InstalledPrograms, IsEmptyWithoutARegistry) { EXPECT_EQ(installed_programs(), std::vector<std::string>{}); }
#endif

}  // namespace
}  // namespace trelm
