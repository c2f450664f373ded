#include "discover/statement_sample.hpp"

#include "common/line_reader.hpp"
#include "common/rows.hpp"
#include "discover/statement_columns.hpp"

namespace trelm::statement_sample {
namespace {

// A longer field is a sentence, not a column name.
constexpr std::size_t kLongestName = 40;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool contains_one_of(std::string_view key, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (contains(key, word)) return true;
  }
  return false;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Three groups of digits with "-", "/" or "." between them, maybe a time
// after: 2024-01-31, 01/31/2024, 31.01.2024 10:00.
bool looks_like_date(std::string_view text) {
  text = trimmed(text);
  std::size_t i = 0;
  for (int group = 0; group < 3; ++group) {
    const std::size_t from = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == from || i - from > 4) return false;
    if (group == 2) break;
    if (i == text.size() || (text[i] != '-' && text[i] != '/' && text[i] != '.')) return false;
    ++i;
  }
  return i == text.size() || text[i] == ' ' || text[i] == 'T';
}

// Digits with the signs, separators and currency symbols amounts are
// written with, and no letter: -8.78, 1,234.50, (12.00), £12.00.
bool looks_like_amount(std::string_view text) {
  text = trimmed(text);
  if (looks_like_date(text)) return false;
  bool digit = false;
  for (char c : text) {
    if (is_digit(c)) {
      digit = true;
    } else if (static_cast<unsigned char>(c) < 0x80 && !contains(".,-+()$ ", std::string_view(&c, 1))) {
      return false;
    }
  }
  return digit;
}

Kind value_kind(std::string_view text) {
  if (looks_like_date(text)) return Kind::kDate;
  if (looks_like_amount(text)) return Kind::kAmount;
  for (char c : text) {
    if (is_letter(c) || static_cast<unsigned char>(c) >= 0x80) return Kind::kDescription;
  }
  return Kind::kNone;
}

}  // namespace

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool is_one_of(std::string_view key, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (key == name) return true;
  }
  return false;
}

std::string without_mark(std::string_view name) {
  return std::string(name.starts_with(kByteOrderMark) ? name.substr(kByteOrderMark.size()) : name);
}

Kind named_kind(std::string_view name) {
  if (name.size() > kLongestName) return Kind::kNone;
  const std::string key = column_key(without_mark(name));
  if (contains(key, "balance")) return Kind::kNone;
  if (is_one_of(key, kDateColumns) || contains(key, "date")) return Kind::kDate;
  if (is_one_of(key, kAmountColumns) ||
      contains_one_of(key, {"amount", "debit", "credit", "withdrawal", "deposit", "money_in", "money_out", "paid_in",
                            "paid_out"}) ||
      is_one_of(key, {"charge", "charges", "payment", "payments"})) {
    return Kind::kAmount;
  }
  if (is_one_of(key, kMerchantColumns) ||
      contains_one_of(key, {"description", "merchant", "payee", "vendor", "supplier", "details", "narrative",
                            "counterparty", "memo"})) {
    return Kind::kDescription;
  }
  return Kind::kNone;
}

std::size_t kinds_named(const std::vector<std::string>& fields) {
  bool seen[4] = {};
  for (const std::string& field : fields) seen[static_cast<int>(named_kind(field))] = true;
  return static_cast<std::size_t>(seen[1]) + seen[2] + seen[3];
}

bool holds_data(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) {
    const Kind kind = value_kind(trimmed(field));
    if (kind == Kind::kDate || kind == Kind::kAmount) return true;
  }
  return false;
}

std::vector<Line> first_lines(std::string_view start, std::size_t most) {
  // A start cut inside a line ends at the last whole line, unless it has none.
  if (start.size() >= kStatementStartBytes) {
    const std::size_t newline = start.rfind('\n');
    if (newline != std::string_view::npos) start = start.substr(0, newline + 1);
  }
  std::vector<Line> lines;
  TextLines reader(start);
  std::string_view text;
  for (std::size_t before = 0; lines.size() < most && reader.next(text); ++before) {
    if (!is_blank_line(text)) lines.push_back(Line{text, before});
  }
  return lines;
}

std::vector<Column> csv_columns(const std::vector<Line>& lines) {
  std::vector<Column> columns;
  if (lines.empty()) return columns;
  for (std::string& name : split_csv_line(lines.front().text)) {
    Column column;
    column.named = named_kind(name);
    column.balance = contains(column_key(name), "balance");
    column.name = std::move(name);
    columns.push_back(std::move(column));
  }
  std::vector<bool> mixed(columns.size(), false);
  for (std::size_t row = 1; row < lines.size() && row <= kSampleRows; ++row) {
    const std::vector<std::string> fields = split_csv_line(lines[row].text);
    for (std::size_t k = 0; k < columns.size() && k < fields.size(); ++k) {
      const std::string_view value = trimmed(fields[k]);
      if (value.empty()) continue;
      Column& column = columns[k];
      const Kind kind = value_kind(value);
      if (kind == Kind::kNone || (!column.empty && kind != column.holds)) mixed[k] = true;
      column.holds = kind;
      column.empty = false;
      column.negative = column.negative || value.starts_with('-');
    }
  }
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (mixed[k]) columns[k].holds = Kind::kNone;
  }
  return columns;
}

std::vector<Column> named_columns(const std::set<std::string>& names) {
  std::vector<Column> columns;
  for (const std::string& name : names) columns.push_back(Column{name, named_kind(name)});
  return columns;
}

}  // namespace trelm::statement_sample
