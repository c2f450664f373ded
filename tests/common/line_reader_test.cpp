// The line reader reads its file in growing pieces; a line is whole wherever
// the pieces end, also a CR LF cut between two of them and a line longer
// than the largest piece.
#include "common/line_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using testing::TempDir;
using testing::write_file;

std::vector<std::string> lines_of(const std::filesystem::path& file) {
  LineReader reader(file);
  EXPECT_TRUE(reader.is_open());
  std::vector<std::string> lines;
  std::string_view line;
  while (reader.next(line)) lines.emplace_back(line);
  return lines;
}

TEST(LineReader, LinesAreWholeAcrossEveryReadBoundary) {
  TempDir dir;
  // Lengths around the first pieces' ends (16 KiB, then 32, 64, ... up to 1 MiB).
  struct Case {
    std::size_t first_length;  // the first line's length; its CR LF then straddles a boundary
    std::size_t long_length;   // a later line of this length
  } cases[] = {
      {16383, 10}, {16382, 40000}, {16384, 70000}, {49151, 100}, {1, 3u << 20}, {0, (1u << 20) + 1},
  };
  for (const Case& c : cases) {
    const std::string first(c.first_length, 'a');
    const std::string long_line(c.long_length, 'b');
    const std::string last = "last line, no LF";
    write_file(dir / "lines.txt", first + "\r\n" + long_line + "\n\r\n" + long_line + "\r\n" + last);
    const std::vector<std::string> expected = {first, long_line, "", long_line, last};
    const std::vector<std::string> lines = lines_of(dir / "lines.txt");
    ASSERT_EQ(lines.size(), expected.size()) << c.first_length << " " << c.long_length;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(lines[i].size(), expected[i].size()) << c.first_length << " " << c.long_length << " line " << i;
      EXPECT_TRUE(lines[i] == expected[i]) << c.first_length << " " << c.long_length << " line " << i;
    }
  }
}

}  // namespace
}  // namespace trelm
