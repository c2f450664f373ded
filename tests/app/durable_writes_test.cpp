// Each way the program stores what the person gave it forces the bytes to
// the disk, and on POSIX systems the folder that names them, before it is
// done: a power cut then leaves the old file or the new one, never an empty
// one. Nothing but the flushes asked for (common/durable_file.hpp) tells.
#include <gtest/gtest.h>

#include <functional>

#include "app/data_folder.hpp"
#include "app/report_folder.hpp"
#include "common/durable_file.hpp"
#include "tests/app/app_fixture.hpp"

namespace trelm {
namespace {

using testing::read_file;
using testing::RunningApp;
using testing::TempDir;

#ifdef _WIN32
constexpr long kFolderSyncs = 0;  // MoveFileEx records a rename durably itself
#else
constexpr long kFolderSyncs = 1;
#endif

TEST(DurableWrites, EachForcesItsFilesAndTheirFolderToTheDisk) {
  TempDir dir;
  RunningApp running(testing::options_in(dir / "data"));
  struct Case {
    const char* what;
    std::function<void()> write;
    long files;
    long folders;
  };
  const Case cases[] = {
      {"a file written whole", [&] { write_file_atomic(dir / "kept" / "state.json", "{}"); }, 1, kFolderSyncs},
      {"the same file again", [&] { write_file_atomic(dir / "kept" / "state.json", "[]"); }, 1, kFolderSyncs},
      // Each file, the fresh folder that holds them, and the folder it is renamed in.
      {"a report folder",
       [&] {
         write_folder_atomic(dir / "reports" / "one", {{"report.md", "# A"}, {"audit.json", "{}"}});
       },
       2, 2 * kFolderSyncs},
      {"an uploaded statement",
       [&] {
         httplib::Result reply = running.post("/api/statement?name=card.csv",
                                              "Date,Description,Amount\n2024-05-01,Slack,8.75\n", "text/csv");
         ASSERT_TRUE(reply);
         EXPECT_EQ(reply->status, 200) << reply->body;
       },
       1, kFolderSyncs},
  };
  for (const Case& c : cases) {
    const SyncCounts before = sync_counts();
    c.write();
    const SyncCounts after = sync_counts();
    EXPECT_EQ(after.files - before.files, c.files) << c.what;
    EXPECT_EQ(after.folders - before.folders, c.folders) << c.what;
  }
  EXPECT_EQ(read_file(dir / "kept" / "state.json"), "[]");
  EXPECT_EQ(read_file(dir / "reports" / "one" / "report.md"), "# A");
  EXPECT_EQ(read_file(dir / "data" / "statements" / "card.csv"), "Date,Description,Amount\n2024-05-01,Slack,8.75\n");
}

}  // namespace
}  // namespace trelm
