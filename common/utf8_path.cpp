#include "common/utf8_path.hpp"

#include <system_error>

namespace trelm {
namespace {

// The bytes at s that begin a well-formed sequence (`valid`, 0 when the
// first byte starts none) and the length that the first byte announces.
struct SequencePrefix {
  std::size_t valid = 0;
  std::size_t whole = 1;
};

SequencePrefix sequence_prefix(const unsigned char* s, std::size_t left) {
  unsigned char lead = s[0];
  if (lead < 0x80) return {1, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return {0, 1};
  }
  std::size_t valid = 1;
  if (left > 1 && s[1] >= low && s[1] <= high) {
    valid = 2;
    while (valid < length && valid < left && s[valid] >= 0x80 && s[valid] <= 0xBF) ++valid;
  }
  return {valid, length};
}

// The length of the well-formed sequence at s, 0 when there is none.
std::size_t utf8_sequence_length(const unsigned char* s, std::size_t left) {
  const SequencePrefix prefix = sequence_prefix(s, left);
  return prefix.valid == prefix.whole ? prefix.valid : 0;
}

}  // namespace

std::string path_utf8(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::optional<std::string> found_name_utf8(const std::filesystem::path& name) {
  try {
    return path_utf8(name);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

bool is_utf8(std::string_view text) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = utf8_sequence_length(bytes + i, text.size() - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string utf8_shown(std::string_view text) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const SequencePrefix prefix = sequence_prefix(bytes + i, text.size() - i);
    if (prefix.valid == prefix.whole) {
      shown.append(text.substr(i, prefix.valid));
      i += prefix.valid;
    } else {
      // One replacement for the longest start of a sequence that went wrong,
      // as Unicode recommends, so a cut-short letter shows as one mark.
      shown += "\xEF\xBF\xBD";
      i += prefix.valid == 0 ? 1 : prefix.valid;
    }
  }
  return shown;
}

}  // namespace trelm
