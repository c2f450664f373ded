/*
 * Explains, in plain sentences with mends, why a statement gave no charges or why some of its rows
 * were skipped. why_no_charges first judges the file's kind from its first bytes and gives a fixed
 * reason for anything that is not text. A CSV file is then mended step by step: UTF-16 zeros, the
 * UTF-8 byte-order mark and lone carriage returns are taken out, and the text is cut to a sample
 * before it becomes a Table. Causes gather in an Advice, first from the layout and then from a
 * View of the columns. A JSON Lines file goes by the member names the reading gathered.
 * why_skipped turns the per-problem clues into one cause, with each problem's mend.
 */
#include "discover/statement_reasons.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "common/json_depth.hpp"
#include "common/line_reader.hpp"
#include "discover/statement_advice.hpp"
#include "discover/statement_column_causes.hpp"
#include "discover/statement_form.hpp"
#include "discover/statement_sample.hpp"
#include "discover/statement_table.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using namespace statement_reasons;
using namespace statement_sample;

// The UTF-8 byte-order mark. It is cut off before the lines are split, and its presence is
// remembered so the column causes can name it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
const char* const kBankExport =
    "download the transactions from your bank as CSV instead (most banks offer \"Export\" or \"Download "
    "transactions\")";
const char* const kSaveAsCsv = "open it in a spreadsheet and save it as CSV, with commas";
const char* const kIncomplete = "No row has a date, a description and an amount all filled in";
const char* const kIncompleteMend = "fill in the date, the description and the amount of each charge";

// ---- Files that are no CSV at all ------------------------------------------

std::string other_kind_reason(FileKind kind) {
  // kText falls through to an empty reason, but why_no_charges sends only the other kinds here.
  switch (kind) {
    case FileKind::kPdf:
      return std::string("It is a PDF, and Trelm reads statements saved as CSV: ") + kBankExport + ".";
    case FileKind::kWorkbook:
      return std::string("It is a spreadsheet workbook (such as .xlsx), and Trelm reads statements saved as CSV: ") +
             kSaveAsCsv + ".";
    case FileKind::kOldWorkbook:
      return std::string("It is an Excel workbook in the old .xls form, and Trelm reads statements saved as CSV: ") +
             kSaveAsCsv + ".";
    case FileKind::kZip:
      return "It is a ZIP archive, and Trelm reads statements saved as CSV: take the statement out of it and upload "
             "that.";
    case FileKind::kOfx:
      return std::string("It is an OFX file (for Money or Quicken), and Trelm reads statements saved as CSV: ") +
             kBankExport + ".";
    case FileKind::kQif:
      return std::string("It is a QIF file (for Quicken), and Trelm reads statements saved as CSV: ") + kBankExport +
             ".";
    case FileKind::kHtml:
      return std::string("It is a web page (HTML), and Trelm reads statements saved as CSV: ") + kBankExport + ", or " +
             kSaveAsCsv + ".";
    case FileKind::kText:
      break;
  }
  return "";
}

// ---- A CSV file ------------------------------------------------------------

// A carriage return with more after it on its line: the line ends of an
// old Mac file, which the reader does not split at.
bool has_lone_carriage_returns(std::string_view text) {
  // A carriage return with only blank text after it on its line is an ordinary CRLF ending and
  // does not count. For example, "a\rb\n" gives true and "a\r\n" gives false.
  TextLines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    const std::size_t cr = line.find('\r');
    if (cr != std::string_view::npos && !is_blank_line(line.substr(cr + 1))) return true;
  }
  return false;
}

std::string with_line_feeds(std::string_view text) {
  std::string out(text);
  // Only a CR with no LF after it becomes an LF, so CRLF pairs stay and the length never changes:
  // "a\rb\r\nc" becomes "a\nb\r\nc".
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n')) out[i] = '\n';
  }
  return out;
}

const char* const kDataForNames =
    "Trelm reads the first line as the column names, and this one holds data (a date or an amount), so the file "
    "needs a first line such as Date,Description,Amount";
const char* const kNoNamesAboveRows =
    "It has no line of column names above its rows, so the file needs one such as Date,Description,Amount";
const char* const kNamesInsert = "insert a row at the top with those names above their columns";

// Causes are added in a fixed order: encoding, line ends, lines above, missing names, separator,
// then quotes. The flags set on advice record which kinds of fault were found.
void add_layout_causes(const Table& table, Encoding encoding, bool lone_carriage_returns, Advice& advice) {
  if (encoding == Encoding::kUtf16) {
    advice.add("It is saved as UTF-16 (as a spreadsheet's \"Unicode text\" is), not as UTF-8");
    advice.utf8 = true;
  } else if (encoding == Encoding::kOther) {
    advice.add("It is not saved as UTF-8, so some of its letters can't be read");
    advice.utf8 = true;
  }
  if (lone_carriage_returns) {
    advice.add("Its lines end with a carriage return alone, so Trelm reads the whole file as one line");
    advice.line_ends = true;
  }
  if (const std::size_t above = table.lines_above()) {
    advice.add("The file has " + counted(above, "line", "lines") + " before its " +
                   (table.names ? "column names" : "rows") + " (on line " + std::to_string(above + 1) + ")",
               above == 1 ? "delete the first line" : "delete the first " + std::to_string(above) + " lines");
  }
  // With nothing above, the first line is the one that holds data. Otherwise the rows simply have
  // no names line over them.
  if (!table.names && !table.lines.empty())
    advice.add(table.lines_above() == 0 ? kDataForNames : kNoNamesAboveRows, kNamesInsert);
  // A UTF-16 file is not told its separator. Any separator other than ';' is named as tabs.
  if (table.separator != ',' && encoding != Encoding::kUtf16) {
    advice.add(std::string("Its columns are separated by ") + (table.separator == ';' ? "semicolons" : "tabs") +
               ", not commas");
    advice.between_columns = true;
  }
  // A value of 1 means the names are on the first line, which needs no line number. Any other
  // value is the line where the quote opens.
  if (table.names_open_quote != 0) {
    advice.add(std::string("Its column names") +
               (table.names_open_quote == 1 ? "" : " (on line " + std::to_string(table.names_open_quote) + ")") +
               " open a quote (\") that is never closed, so Trelm reads them as one column");
    advice.text_editor = true;
  }
  if (table.names_line_break) {
    advice.add("A column name holds a line break inside quotes, so Trelm reads the names as two lines",
               kNameLineBreakMend);
  }
  if (table.first_line_break != 0) {
    advice.add("Some descriptions hold line breaks inside quotes (the first is in row " +
                   std::to_string(table.first_line_break) + "), so Trelm reads each such row as two",
               kLineBreaksMend);
  }
}

// Cuts the text after the last whole line within the sample's size, but
// never inside its first line that is not blank; true when it cut.
bool cut_to_sample(std::string& text) {
  // A text within the sample size is kept whole.
  if (text.size() <= kStatementStartBytes) return false;
  const std::size_t named = text.find_first_not_of(" \t\r\n");
  const std::size_t first_end = named == std::string::npos ? std::string::npos : text.find('\n', named);
  // A text with no line end after its first non-blank line cannot be cut without splitting that
  // line.
  if (first_end == std::string::npos) return false;
  std::size_t end = text.rfind('\n', kStatementStartBytes);
  // If the last line end within the limit comes before the first line's end, the whole first line
  // is kept anyway.
  if (end == std::string::npos || end < first_end) end = first_end;
  // The kept part already reaches the last byte, so nothing is cut.
  if (end + 1 >= text.size()) return false;
  text.resize(end + 1);
  return true;
}

// A file of JSON objects, one a line, uploaded as a statement: the page
// stores every statement as CSV.
bool holds_json_lines(std::string_view start) {
  TextLines lines(start);
  std::string_view line;
  while (lines.next(line)) {
    if (is_blank_line(line)) continue;
    const std::string_view text = trimmed(line);
    // Only the first non-blank line decides. Its nesting depth is checked before json::accept, so
    // deeper text is never parsed.
    return text.starts_with('{') && json_nesting_depth(text) <= kJsonDepthLimit && json::accept(text);
  }
  return false;
}

std::string why_csv(const StatementClues& clues, std::string_view start, bool whole) {
  if (holds_json_lines(start)) {
    return "It holds JSON, and Trelm reads statements saved as CSV: export the transactions as CSV instead.";
  }
  const Encoding encoding = encoding_of(start);
  // For UTF-16 text the zeros are dropped first, so the mark and line checks below see single-byte
  // letters.
  std::string text = encoding == Encoding::kUtf16 ? without_utf16_zeros(start) : std::string(start);
  const bool mark = text.starts_with(kByteOrderMark);
  if (mark) text.erase(0, kByteOrderMark.size());
  const bool lone_carriage_returns = has_lone_carriage_returns(text);
  if (lone_carriage_returns) text = with_line_feeds(text);
  // A file of one long line (its line ends lone carriage returns) comes
  // whole; once split, a sample of its lines is enough.
  const bool cut = cut_to_sample(text);
  // The table counts as whole only when the caller gave the whole file and nothing was cut from
  // it.
  const Table table = table_of(text, whole && !cut);
  // A names line with at least two filled names, no rows after it, and the whole file seen gets
  // this reason alone, without the layout causes.
  if (table.names && table.first_row >= table.lines.size() && table.whole &&
      filled_fields(table.lines[*table.names].fields) >= 2) {
    return "It holds only column names and no transactions (the export may be of an empty period).";
  }
  Advice advice;
  add_layout_causes(table, encoding, lone_carriage_returns, advice);
  // True only when the names are the file's first line, with nothing above them.
  const bool names_first = table.names && *table.names == 0 && table.lines_above() == 0;
  View view;
  view.rows = table.rows();
  // 0 when no row follows the names.
  view.first_row_line = table.first_row < table.lines.size() ? table.lines[table.first_row].number : 0;
  // Letters lost to a legacy encoding leave the rows as they are.
  view.intact = encoding != Encoding::kUtf16 && !lone_carriage_returns && names_first && !mark &&
                table.separator == ',' && table.names_open_quote == 0 && !table.names_line_break &&
                table.first_line_break == 0;
  // Columns without rows say nothing of what their rows would hold.
  if (!view.rows.empty() && table.names) {
    const std::vector<std::string>& names = table.lines[*table.names].fields;
    view.columns = columns_of(names, view.rows);
    view.names = std::set<std::string>(names.begin(), names.end());
    // The mark counts as standing before the names only when the names are the file's first line.
    add_column_causes(view, clues, mark && names_first, advice);
  } else if (!view.rows.empty()) {
    // Once the names are put above the columns, the dates and amounts are
    // read where they plainly are.
    std::size_t widest = 0;
    // The widest row gives the number of columns, read under empty names.
    for (const std::vector<std::string>& row : view.rows) widest = std::max(widest, row.size());
    view.columns = columns_of(std::vector<std::string>(widest), view.rows);
    add_unnamed_causes(view, clues, advice);
  }
  // When no cause was found and the reading took no rows at all, no reason is given.
  if (advice.causes.empty()) {
    if (clues.rows == 0) return "";
    advice.add(kIncomplete, kIncompleteMend);
  }
  // The true marks a CSV file for told, as why_skipped passes its csv flag.
  return told(advice, true);
}

// ---- A JSON Lines file -----------------------------------------------------

std::string why_json_lines(const StatementClues& clues) {
  // No rows read means no reason to give.
  if (clues.rows == 0) return "";
  View view;
  // The columns come from the member names the reading gathered, since view.rows stays empty for
  // JSON Lines.
  view.columns = named_columns(clues.columns);
  view.names = clues.columns;
  view.csv = false;
  Advice advice;
  add_member_causes(view, clues, advice);
  if (advice.causes.empty()) advice.add(kIncomplete, kIncompleteMend);
  return told(advice, false);
}

// ---- Rows skipped beside charges -------------------------------------------

struct ProblemWords {
  RowProblem problem;
  const char* one;   // "a date not written as YYYY-MM-DD"
  const char* many;  // "dates not written as YYYY-MM-DD"
  const char* mend;
  bool quoted;  // the example's text is shown
};
// The order here sets the order in which problems and their mends are told.
const ProblemWords kProblemWords[] = {
    {RowProblem::kBadDate, "a date not written as YYYY-MM-DD", "dates not written as YYYY-MM-DD", kDatesMend, true},
    {RowProblem::kBadAmount, "an amount that is not a plain number", "amounts that are not plain numbers", kAmountsMend,
     true},
    {RowProblem::kNoDate, "no date", "no date", "fill in the missing dates", false},
    {RowProblem::kNoDescription, "no description", "no description", "fill in the missing descriptions", false},
    {RowProblem::kNoAmount, "no amount", "no amount", "fill in the missing amounts", false},
};

// The first row of a problem, in brackets: "(row 4: "05/12/2024")", or
// its text alone when the row is not known.
std::string where(const ProblemRows& rows, bool quoted) {
  const std::string text = quoted && !lost_letters(rows.text) ? in_quotes(rows.text) : "";
  if (rows.line == 0) {
    if (text.empty()) return "";
    return " (" + std::string(rows.count == 1 ? "" : "the first is ") + text + ")";
  }
  return " (" + std::string(rows.count == 1 ? "" : "the first in ") + "row " + std::to_string(rows.line) +
         (text.empty() ? "" : ": " + text) + ")";
}

// "2 have dates not written as YYYY-MM-DD (the first in row 4: ...)".
std::string has(const ProblemWords& words, const ProblemRows& rows) {
  // For count 1 this gives "1 has a date not written as YYYY-MM-DD". For count 2 it gives "2 have
  // dates not written as YYYY-MM-DD" followed by where().
  const bool one = rows.count == 1;
  return std::to_string(rows.count) + (one ? " has " : " have ") + (one ? words.one : words.many) +
         where(rows, words.quoted);
}

}  // namespace

std::string why_no_charges(const StatementClues& clues, std::string_view start, bool whole, bool csv) {
  const FileKind kind = file_kind(start);
  if (kind != FileKind::kText) return other_kind_reason(kind);
  return csv ? why_csv(clues, start, whole) : why_json_lines(clues);
}

std::string why_skipped(const StatementClues& clues, std::uint64_t skipped, bool csv) {
  if (skipped == 0) return "";
  Advice advice;
  const std::string rows_skipped = counted(skipped, "row was skipped", "rows were skipped");
  std::vector<const ProblemWords*> shown;
  for (const ProblemWords& words : kProblemWords) {
    const ProblemRows& rows = clues[words.problem];
    // Past a line break inside quotes, a row's parts are what the break made.
    if (rows.count > 0 && (clues.first_line_break == 0 || (rows.line > 0 && rows.line < clues.first_line_break))) {
      shown.push_back(&words);
    }
  }
  // A line break in the column names takes every skipped row, and shown is cleared so no problem
  // adds its own mend.
  if (clues.names_line_break && clues.first_line_break != 0) {
    advice.add(rows_skipped +
                   " because a column name holds a line break inside quotes, so Trelm reads the names as "
                   "two lines",
               kNameLineBreakMend);
    shown.clear();
  } else if (clues.first_line_break != 0) {
    advice.add(rows_skipped + " because some descriptions hold line breaks inside quotes (the first is in row " +
                   std::to_string(clues.first_line_break) + "), so Trelm reads each such row as two",
               kLineBreaksMend);
    // Counts would take in the parts the break makes: the first row alone.
    std::vector<std::string> before;
    // Each kept problem is told by its first row alone, in the singular wording.
    for (const ProblemWords* words : shown) {
      const ProblemRows& rows = clues[words->problem];
      const bool quoted = words->quoted && !lost_letters(rows.text);
      before.push_back("row " + std::to_string(rows.line) + " has " + words->one +
                       (quoted ? " (" + in_quotes(rows.text) + ")" : ""));
    }
    if (!before.empty()) advice.causes.push_back("Also, " + listed(before, " and "));
  } else if (shown.size() == 1) {
    const ProblemRows& rows = clues[shown.front()->problem];
    advice.causes.push_back(rows_skipped + " because " + (rows.count == 1 ? "it has " : "they have ") +
                            (rows.count == 1 ? shown.front()->one : shown.front()->many) +
                            where(rows, shown.front()->quoted));
  } else if (skipped == 1) {
    // One row with several problems: each, and the row once.
    std::vector<std::string> problems;
    for (const ProblemWords* words : shown) {
      const ProblemRows& rows = clues[words->problem];
      const bool quoted = words->quoted && !lost_letters(rows.text);
      problems.push_back(std::string(words->one) + (quoted ? " (" + in_quotes(rows.text) + ")" : ""));
    }
    const std::size_t line = clues[shown.front()->problem].line;
    advice.causes.push_back(rows_skipped + " because it has " + listed(problems, " and ") +
                            (line > 0 ? " (row " + std::to_string(line) + ")" : ""));
  } else {
    // Several rows with several problems: each problem gets its own count. With none shown, only
    // the number of skipped rows remains.
    std::vector<std::string> parts;
    for (const ProblemWords* words : shown) parts.push_back(has(*words, clues[words->problem]));
    advice.causes.push_back(rows_skipped + (parts.empty() ? "" : ": " + listed(parts, " and ")));
  }
  for (const ProblemWords* words : shown) advice.edits.emplace_back(words->mend);
  // With no mend to offer, the first cause alone is the answer, ended with a full stop.
  if (advice.edits.empty()) return advice.causes.front() + ".";
  return told(advice, csv);
}

}  // namespace trelm
