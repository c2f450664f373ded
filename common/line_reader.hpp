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

// The same lines from a text already in memory.
class TextLines {
 public:
  explicit TextLines(std::string_view text) : rest_(text) {}

  // The next line, a view into the text; false at the end.
  bool next(std::string_view& line) {
    if (rest_.empty()) return false;
    const std::size_t newline = rest_.find('\n');
    if (newline == std::string_view::npos) {
      line = rest_;
      rest_ = {};
      return true;
    }
    std::size_t length = newline;
    if (length > 0 && rest_[length - 1] == '\r') --length;
    line = rest_.substr(0, length);
    rest_.remove_prefix(newline + 1);
    return true;
  }

 private:
  std::string_view rest_;
};

// A line that is empty or holds only spaces, tabs and carriage returns.
bool is_blank_line(std::string_view line);

}  // namespace trelm
