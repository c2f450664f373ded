// Reads a file as lines the way every text input of the program is read:
// a line ends at LF (not part of it), a CR just before the LF is dropped, the
// last line needs no LF. A read error ends the lines like the end of the file.
// One reader per thread.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/binary_file.hpp"

namespace trelm {

class LineReader {
 public:
  // Opens the file in binary mode (a folder does not open); check is_open()
  // before reading.
  explicit LineReader(const std::filesystem::path& path);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  LineReader(LineReader&&) = default;
  LineReader& operator=(LineReader&&) = default;

  bool is_open() const { return file_ != nullptr; }

  // The next line, valid until the next call; false at the end.
  bool next(std::string_view& line);

 private:
  FileHandle file_;
  std::string buffer_;
  std::size_t begin_ = 0;  // start of the unread part of buffer_
  std::size_t chunk_;      // bytes asked for by the next read
  bool at_end_ = false;
};

// A line that is empty or holds only spaces, tabs and carriage returns.
bool is_blank_line(std::string_view line);

}  // namespace trelm
