#include "common/line_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace trelm {
namespace {

// Reads start small and grow: most files read here (a statement, a desktop
// entry) are a few kilobytes, and a first read of a whole megabyte cost more
// than the file, every time the state view counted a statement's rows.
constexpr std::size_t kFirstChunk = 16 << 10;
constexpr std::size_t kLargestChunk = 1 << 20;

}  // namespace

LineReader::LineReader(const std::filesystem::path& path) : file_(open_binary_file(path)), chunk_(kFirstChunk) {}

bool LineReader::next(std::string_view& line) {
  for (;;) {
    const char* start = buffer_.data() + begin_;
    std::size_t available = buffer_.size() - begin_;
    const void* newline = std::memchr(start, '\n', available);
    if (newline != nullptr) {
      std::size_t length = static_cast<const char*>(newline) - start;
      begin_ += length + 1;
      if (length > 0 && start[length - 1] == '\r') --length;
      line = std::string_view(start, length);
      return true;
    }
    if (at_end_ || !file_) {
      if (available == 0) return false;
      begin_ = buffer_.size();
      line = std::string_view(start, available);
      return true;
    }
    buffer_.erase(0, begin_);
    begin_ = 0;
    std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + chunk_);
    std::size_t got = std::fread(buffer_.data() + old_size, 1, chunk_, file_.get());
    buffer_.resize(old_size + got);
    if (got < chunk_) at_end_ = true;
    chunk_ = std::min(chunk_ * 2, kLargestChunk);
  }
}

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (c != ' ' && c != '\t' && c != '\r') return false;
  }
  return true;
}

}  // namespace trelm
