#include "common/file_bytes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.hpp"

#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/bound_socket.hpp"
#endif

namespace trelm {
namespace {

using testing::TempDir;
using testing::write_file;

// Past the reader's 64 KiB buffer, and not a multiple of it, so the bytes
// come in several reads and the last one is short.
std::string large_content() {
  std::string content;
  for (std::size_t i = 0; i < 3 * 65536 + 17; ++i) content += static_cast<char>(i * 7 % 251);
  return content;
}

TEST(ReadFileBytes, GivesEveryByteOrNothing) {
  TempDir dir;
  std::filesystem::create_directories(dir / "folder");
  struct Case {
    std::string label;
    std::optional<std::string> content;  // nothing: no file is written
    std::string name;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, "missing.txt", std::nullopt},
      {"a folder", std::nullopt, "folder", std::nullopt},
      {"empty file", "", "empty.txt", ""},
      {"NUL and CR LF kept", std::string("a\0b\r\nc\rd\n\r\n", 11), "raw.bin", std::string("a\0b\r\nc\rd\n\r\n", 11)},
      {"larger than the buffer", large_content(), "large.bin", large_content()},
  };
  for (const Case& c : cases) {
    if (c.content) write_file(dir / c.name, *c.content);
    const std::optional<std::string> bytes = read_file_bytes(dir / c.name);
    ASSERT_EQ(bytes.has_value(), c.bytes.has_value()) << c.label;
    if (bytes) {
      EXPECT_TRUE(*bytes == *c.bytes) << c.label << ": " << bytes->size() << " bytes read";
    }
  }
}

#ifndef _WIN32
// Entries a person or another program may leave where a file is expected.
// None is opened: a FIFO without a writer would hold the reading thread for
// ever (this test would then never end), and a device may act on an open. A
// link to a file reads as the file.
TEST(ReadFileBytes, OpensNothingButARegularFile) {
  TempDir dir;
  write_file(dir / "file.txt", "the bytes");
  std::filesystem::create_symlink(dir / "file.txt", dir / "link.txt");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const testing::BoundSocket socket(dir / "socket");
  ASSERT_TRUE(socket.bound());
  std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
  struct Case {
    std::filesystem::path path;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {dir / "file.txt", "the bytes"},      {dir / "link.txt", "the bytes"}, {dir / "fifo", std::nullopt},
      {dir / "link-to-fifo", std::nullopt}, {dir / "socket", std::nullopt},  {"/dev/null", std::nullopt},
      {"/dev/zero", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_file_bytes(c.path), c.bytes) << c.path;
}
#endif

}  // namespace
}  // namespace trelm
