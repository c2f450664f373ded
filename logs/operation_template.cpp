/*
 * Turns request paths into operation templates: the path is cut at each "/", each segment is
 * tested against a set of identifier shapes, and a match becomes "{}", keeping a ".json" or ".xml"
 * ending. looks_like_id tries its shape tests in turn and answers at the first that fits.
 */
#include "logs/operation_template.hpp"

#include <algorithm>

#include "common/names.hpp"

namespace trelm {
namespace {

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_lower_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
bool is_lower_letter(unsigned char c) { return c >= 'a' && c <= 'z'; }

template <typename Test>
bool all_of(std::string_view text, Test test) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return test(static_cast<unsigned char>(c)); });
}

bool is_uuid_like(std::string_view s) {
  // Only the first eight bytes must be hex before the dash; the rest may be any mix of lower hex
  // and dashes, 36 bytes at least.
  if (s.size() < 36 || s[8] != '-') return false;
  return all_of(s.substr(0, 8), is_lower_hex) &&
         all_of(s.substr(9), [](unsigned char c) { return is_lower_hex(c) || c == '-'; });
}

// A short lower-case prefix, one underscore, then a key of eight or more letters and digits.
bool is_prefixed_key(std::string_view s) {
  std::size_t underscore = s.find('_');
  // The first underscore must sit at position 2, 3 or 4, so the prefix has two to four letters.
  if (underscore == std::string_view::npos || underscore < 2 || underscore > 4) return false;
  std::string_view key = s.substr(underscore + 1);
  return key.size() >= 8 && all_of(s.substr(0, underscore), is_lower_letter) && all_of(key, ascii_alnum);
}

bool is_mixed_token(std::string_view s) {
  if (s.size() < 12 || !all_of(s, ascii_alnum)) return false;
  int digit_runs = 0;
  std::size_t non_digits = 0;
  bool in_run = false;
  for (char c : s) {
    bool digit = is_digit(static_cast<unsigned char>(c));
    if (digit && !in_run) ++digit_runs;
    if (!digit) ++non_digits;
    in_run = digit;
  }
  // "a1b2c3d4e5f6" has six digit runs and six other bytes, so it counts; "abcdefghij12" has only
  // one run, so it does not.
  return digit_runs >= 2 && non_digits >= 2;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A ".json" or ".xml" ending stays readable in the template ({}.json), but
// only when something stands before it.
std::string_view format_suffix(std::string_view segment) {
  // The sizes demand at least one byte before the ending, so a bare ".json" segment is never
  // treated as an ending.
  if (segment.size() >= 6 && ends_with(segment, ".json")) return ".json";
  if (segment.size() >= 5 && ends_with(segment, ".xml")) return ".xml";
  return {};
}

}  // namespace

bool looks_like_id(std::string_view s) {
  if (s.empty()) return false;
  // Any run of digits counts, even one digit such as "7".
  if (all_of(s, is_digit)) return true;
  if (is_uuid_like(s)) return true;
  if (s.size() >= 24 && all_of(s, is_lower_hex)) return true;
  if (is_prefixed_key(s)) return true;
  return is_mixed_token(s);
}

std::string operation_template(std::string_view path) {
  std::string result;
  result.reserve(path.size());
  std::size_t begin = 0;
  for (;;) {
    std::size_t slash = path.find('/', begin);
    std::string_view segment =
        path.substr(begin, slash == std::string_view::npos ? std::string_view::npos : slash - begin);
    std::string_view suffix = format_suffix(segment);
    // "123.json" is tested as "123" and becomes "{}.json"; an empty segment is no id and is kept,
    // so "//" survives.
    if (looks_like_id(segment.substr(0, segment.size() - suffix.size()))) {
      result += "{}";
      result += suffix;
    } else {
      result += segment;
    }
    if (slash == std::string_view::npos) break;
    result += '/';
    begin = slash + 1;
  }
  return result;
}

}  // namespace trelm
