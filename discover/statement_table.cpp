#include "discover/statement_table.hpp"

#include <algorithm>
#include <map>

#include "common/line_reader.hpp"
#include "discover/statement_sample.hpp"

namespace trelm::statement_sample {
namespace {

// A quote opened on one line is looked for this many lines further down
// before it counts as never closed.
constexpr std::size_t kLinesInQuotes = 10;
// The separator is the one that splits most of this many lines alike.
constexpr std::size_t kSeparatorLines = 40;

struct RawLine {
  std::string_view text;
  std::size_t number = 0;
};

// One line of the table before it is split: the text a spreadsheet would
// show in one row.
struct JoinedLine {
  std::string text;
  std::size_t number = 0;
  bool line_break = false;  // a line break inside quotes was joined
  bool open_quote = false;  // a quote that is never closed was taken out
};

// Where the quote opens that the line never closes; npos when it closes all.
std::size_t unclosed_quote(std::string_view line) {
  std::size_t open = std::string_view::npos;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '"') continue;
    if (!quoted) {
      quoted = true;
      open = i;
    } else if (i + 1 < line.size() && line[i + 1] == '"') {
      ++i;
    } else {
      quoted = false;
    }
  }
  return quoted ? open : std::string_view::npos;
}

std::vector<JoinedLine> joined_lines(std::string_view text) {
  std::vector<RawLine> raw;
  TextLines reader(text);
  std::string_view line;
  while (reader.next(line)) raw.push_back(RawLine{line, raw.size() + 1});
  std::vector<JoinedLine> joined;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (is_blank_line(raw[i].text)) continue;
    JoinedLine out{std::string(raw[i].text), raw[i].number};
    if (ends_inside_quotes(raw[i].text)) {
      std::size_t closing = i + 1;
      while (closing < raw.size() && closing <= i + kLinesInQuotes && !ends_inside_quotes(raw[closing].text)) {
        ++closing;
      }
      if (closing < raw.size() && closing <= i + kLinesInQuotes) {
        for (std::size_t k = i + 1; k <= closing; ++k) out.text += " " + std::string(raw[k].text);
        out.line_break = true;
        i = closing;
      } else {
        out.text.erase(unclosed_quote(out.text), 1);
        out.open_quote = true;
      }
    }
    joined.push_back(std::move(out));
  }
  return joined;
}

// The separator that splits the most lines of two or more filled fields
// into as many fields; a tie goes to more fields, then to the comma.
char separator_of(const std::vector<JoinedLine>& lines) {
  char best = ',';
  std::size_t best_lines = 0;
  std::size_t best_width = 0;
  for (char separator : {',', ';', '\t'}) {
    std::map<std::size_t, std::size_t> lines_of_width;
    for (std::size_t k = 0; k < lines.size() && k < kSeparatorLines; ++k) {
      const std::vector<std::string> fields = split_fields(lines[k].text, separator);
      if (filled_fields(fields) >= 2) ++lines_of_width[fields.size()];
    }
    for (const auto& [width, count] : lines_of_width) {
      if (count > best_lines || (count == best_lines && count > 0 && width > best_width)) {
        best = separator;
        best_lines = count;
        best_width = width;
      }
    }
  }
  return best;
}

// The column names are on the line just above the first statement row (a
// date and an amount), past the rows above it that lack a part. A line of a
// single field above rows of several is a title, not names. The row is
// looked for further down only when the first line names no columns. Where
// no row shows that plainly, a line that names the columns is looked for.
void find_names(Table& table) {
  const std::vector<TableLine>& lines = table.lines;
  const std::size_t searched =
      lines.empty() || kinds_named(lines[0].fields) >= 2 ? std::min(lines.size(), kLinesAboveNames + 2) : lines.size();
  std::optional<std::size_t> row;
  for (std::size_t k = 0; k < searched && !row; ++k) {
    if (is_statement_row(lines[k].fields)) row = k;
  }
  if (row) {
    std::size_t first = *row;
    while (first > 0 && holds_data(lines[first - 1].fields)) --first;
    table.first_row = first;
    if (first > 0 && (filled_fields(lines[first - 1].fields) >= 2 || filled_fields(lines[*row].fields) < 2)) {
      table.names = first - 1;
    }
    return;
  }
  if (lines.empty()) return;
  if (kinds_named(lines[0].fields) < 2) {
    // A line of names holds no data: a charge whose description happens to
    // hold such words ("UPDATE", "CREDIT") is no header.
    for (std::size_t k = 1; k < lines.size() && k <= kLinesAboveNames; ++k) {
      if (kinds_named(lines[k].fields) >= 2 && !holds_data(lines[k].fields)) {
        table.names = k;
        table.first_row = k + 1;
        return;
      }
    }
    if (holds_data(lines[0].fields)) return;
  }
  table.names = 0;
  table.first_row = 1;
}

}  // namespace

bool ends_inside_quotes(std::string_view line) { return std::count(line.begin(), line.end(), '"') % 2 == 1; }

std::vector<std::vector<std::string>> Table::rows() const {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t k = first_row; k < lines.size(); ++k) rows.push_back(lines[k].fields);
  return rows;
}

std::size_t Table::lines_above() const {
  const std::size_t first = names ? *names : first_row;
  return first < lines.size() ? lines[first].number - 1 : 0;
}

Table table_of(std::string_view text, bool whole) {
  Table table;
  table.whole = whole;
  const std::vector<JoinedLine> joined = joined_lines(text);
  table.separator = separator_of(joined);
  for (const JoinedLine& line : joined) {
    table.lines.push_back(TableLine{split_fields(line.text, table.separator), line.number});
  }
  find_names(table);
  if (table.names) {
    const JoinedLine& names = joined[*table.names];
    if (names.open_quote) table.names_open_quote = names.number;
    table.names_line_break = names.line_break;
  }
  for (std::size_t k = table.first_row; k < joined.size() && table.first_line_break == 0; ++k) {
    if (joined[k].line_break) table.first_line_break = joined[k].number;
  }
  return table;
}

}  // namespace trelm::statement_sample
