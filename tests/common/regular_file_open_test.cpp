#include "common/regular_file_open.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using testing::TempDir;

// Closes a descriptor the test opened, when it goes.
struct Descriptor {
  explicit Descriptor(int opened) : fd(opened) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd;
};

TEST(OpenRegularFile, ARegularFileOpensAndBlocksAsUsual) {
  TempDir dir;
  testing::write_file(dir / "statement.csv", "Date,Description,Amount\n");
  for (int flags : {O_RDONLY, O_WRONLY, O_RDWR}) {
    Descriptor file(open_regular_file((dir / "statement.csv").c_str(), flags));
    ASSERT_GE(file.fd, 0) << flags;
    EXPECT_EQ(::fcntl(file.fd, F_GETFL) & O_NONBLOCK, 0) << "opened without waiting, then blocking again: " << flags;
  }
  Descriptor created(open_regular_file((dir / "new.csv").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  EXPECT_GE(created.fd, 0);
}

// What may sit at a name that was a regular file a moment before: each is
// opened and then refused by what the descriptor shows. The FIFO's other
// end is held open, so that an open which forgot to refuse it, or to open it
// without waiting, still returns at once rather than hold the test.
TEST(OpenRegularFile, AFifoADeviceAndAFolderAreRefusedOnceOpened) {
  TempDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Descriptor other_end(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(other_end.fd, 0);
  const std::string folder = dir.path().string();
  struct Case {
    std::string path;
    int flags;
  };
  const Case cases[] = {
      {fifo, O_RDONLY},        {fifo, O_WRONLY},      {fifo, O_RDWR},     {"/dev/null", O_RDONLY},
      {"/dev/null", O_WRONLY}, {"/dev/null", O_RDWR}, {folder, O_RDONLY}, {folder, O_RDONLY | O_DIRECTORY},
  };
  for (const Case& c : cases) {
    Descriptor opened(open_regular_file(c.path.c_str(), c.flags));
    EXPECT_EQ(opened.fd, -1) << c.path << " with flags " << c.flags;
  }
}

}  // namespace
}  // namespace trelm
#endif
