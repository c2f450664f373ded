#include "discover/statement_form.hpp"

#include <algorithm>

#include "common/utf8_path.hpp"
#include "discover/statement_sample.hpp"

namespace trelm::statement_sample {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
// How far into the file its kind and encoding are looked for: a file's
// header, or an OFX file's first lines, lie well within it.
constexpr std::size_t kHeadBytes = 4096;

std::string lower_head(std::string_view start) {
  std::string head(start.substr(0, kHeadBytes));
  for (char& c : head) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return head;
}

bool starts_with_one_of(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return text.starts_with(prefix); });
}

}  // namespace

FileKind file_kind(std::string_view start) {
  // A workbook's first bytes, stored as they are or as the page sends them
  // (the old format's first two bytes are no UTF-8).
  if (starts_with_one_of(start, {"PK\x03\x04", "PK\x05\x06"})) {
    const std::string_view head = start.substr(0, kHeadBytes);
    return contains(head, "[Content_Types].xml") || contains(head, "xl/") || contains(head, "opendocument.spreadsheet")
               ? FileKind::kWorkbook
               : FileKind::kZip;
  }
  if (starts_with_one_of(start, {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "\xEF\xBF\xBD\xEF\xBF\xBD\x11\xE0\xA1\xB1\x1A"})) {
    return FileKind::kOldWorkbook;
  }
  std::string_view text = start;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(" \t\r\n")));
  if (text.starts_with("%PDF-")) return FileKind::kPdf;
  const std::string head = lower_head(text);
  if (contains(head, "ofxheader") || contains(head, "<ofx>")) return FileKind::kOfx;
  if (starts_with_one_of(head, {"!type:", "!account", "!option:"})) return FileKind::kQif;
  if (starts_with_one_of(head, {"<!doctype html", "<html", "<head", "<body", "<table", "<meta"}) ||
      (head.starts_with("<?xml") && contains(head, "<html"))) {
    return FileKind::kHtml;
  }
  return FileKind::kText;
}

Encoding encoding_of(std::string_view start) {
  // UTF-16 writes a zero byte beside every ASCII letter, whatever became of
  // its byte-order mark.
  const std::string_view head = start.substr(0, kHeadBytes);
  const std::size_t zeros = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\0'));
  if (starts_with_one_of(start, {"\xFF\xFE", "\xFE\xFF"}) || (zeros >= 2 && zeros * 4 >= head.size())) {
    return Encoding::kUtf16;
  }
  return lost_letters(start) ? Encoding::kOther : Encoding::kUtf8;
}

std::string without_utf16_zeros(std::string_view start) {
  for (std::string_view mark :
       {std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF"), std::string_view("\xEF\xBF\xBD\xEF\xBF\xBD")}) {
    if (start.starts_with(mark)) {
      start.remove_prefix(mark.size());
      break;
    }
  }
  std::string text;
  text.reserve(start.size() / 2);
  for (char c : start) {
    if (c != '\0') text += c;
  }
  return text;
}

bool lost_letters(std::string_view text) { return contains(text, kReplacement) || !is_utf8(text); }

}  // namespace trelm::statement_sample
