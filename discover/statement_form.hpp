// What a statement file is before its rows are looked at: a file of another
// kind picked by mistake (a PDF, a spreadsheet workbook, an OFX, QIF or HTML
// file), and how its text is encoded. Judged from the file's first bytes as
// they are stored: the page reads every file as UTF-8 before it sends it, so
// bytes that are not UTF-8 arrive as U+FFFD, and a file put in the folder by
// hand keeps its own bytes; both are recognised. Used only inside discover/.
// Pure, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace trelm::statement_sample {

enum class FileKind { kText, kPdf, kWorkbook, kOldWorkbook, kZip, kOfx, kQif, kHtml };

enum class Encoding {
  kUtf8,
  kUtf16,  // a spreadsheet's "Unicode text": a U+0000 beside every letter
  kOther,  // a legacy encoding (Latin-1, Windows-1252, Shift_JIS, GBK...)
};

FileKind file_kind(std::string_view start);

// kOther when some byte of the text is no UTF-8 or stands for one (U+FFFD).
Encoding encoding_of(std::string_view start);

// A UTF-16 text as the letters it holds: the byte-order mark and every
// U+0000 dropped. Letters beyond ASCII stay as they arrived (U+FFFD).
std::string without_utf16_zeros(std::string_view start);

// Some byte is no UTF-8, or stands for one that was not (U+FFFD).
bool lost_letters(std::string_view text);

}  // namespace trelm::statement_sample
