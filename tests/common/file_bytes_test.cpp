#include "common/file_bytes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.hpp"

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

}  // namespace
}  // namespace trelm
