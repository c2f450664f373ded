#include "discover/statement_sample.hpp"

#include <algorithm>

#include "common/rows.hpp"
#include "discover/statement_columns.hpp"

namespace trelm::statement_sample {
namespace {

// A longer field is a sentence, not a column name.
constexpr std::size_t kLongestName = 40;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool contains_one_of(std::string_view key, std::initializer_list<std::string_view> words) {
  for (std::string_view word : words) {
    if (contains(key, word)) return true;
  }
  return false;
}

std::size_t digits_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - at;
}

int number_of(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool is_day_and_month(int first, int second) {
  return first >= 1 && second >= 1 && first <= 31 && second <= 31 && std::min(first, second) <= 12;
}

// Three groups of digits with the same "-", "/" or "." between them, the
// year first (2024-01-31, 2024/1/31) or last (31.01.2024, 01/31/24). Sets
// `end` after the last group.
bool numeric_date(std::string_view text, std::size_t& end) {
  const std::size_t a = digits_at(text, 0);
  if (a == 0 || a > 4 || a == 3 || a >= text.size()) return false;
  const char separator = text[a];
  if (separator != '-' && separator != '/' && separator != '.') return false;
  const std::size_t b = digits_at(text, a + 1);
  if (b == 0 || b > 2 || a + 1 + b >= text.size() || text[a + 1 + b] != separator) return false;
  const std::size_t c = digits_at(text, a + b + 2);
  if (c == 0 || c > 4) return false;
  end = a + b + 2 + c;
  const int first = number_of(text.substr(0, a));
  const int second = number_of(text.substr(a + 1, b));
  const int third = number_of(text.substr(a + b + 2, c));
  if (a == 4) return c <= 2 && second >= 1 && second <= 12 && third >= 1 && third <= 31;
  return (c == 2 || c == 4) && is_day_and_month(first, second);
}

// Eight digits that read as a year from 1900 to 2100, a month and a day.
bool eight_digit_date(std::string_view text) {
  if (text.size() != 8 || digits_at(text, 0) != 8) return false;
  const int year = number_of(text.substr(0, 4));
  const int month = number_of(text.substr(4, 2));
  const int day = number_of(text.substr(6, 2));
  return year >= 1900 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

bool is_month_name(std::string_view word) {
  static constexpr std::string_view kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};
  if (word.size() < 3) return false;
  std::string lowered;
  for (char c : word) lowered += lower(c);
  return std::any_of(std::begin(kMonths), std::end(kMonths),
                     [&](std::string_view month) { return month.starts_with(lowered); });
}

// A day, a month's name and a year, in either order of day and month, with
// spaces, "-", "/", "." or "," between them: 31 Jan 2026, 31-Jan-26,
// Jan 31, 2026. Sets `end` after the year.
bool named_month_date(std::string_view text, std::size_t& end) {
  std::string_view tokens[3];
  std::size_t at = 0;
  for (std::size_t t = 0; t < 3; ++t) {
    if (t > 0) {
      const std::size_t from = at;
      while (at < text.size() && at - from < 2 && contains(" -/.,", text.substr(at, 1))) ++at;
      if (at == from) return false;
    }
    const std::size_t begin = at;
    const bool digits = at < text.size() && is_digit(text[at]);
    while (at < text.size() && (digits ? is_digit(text[at]) : is_letter(text[at]))) ++at;
    if (at == begin) return false;
    tokens[t] = text.substr(begin, at - begin);
  }
  end = at;
  auto is_day = [](std::string_view token) {
    return token.size() <= 2 && is_digit(token[0]) && number_of(token) >= 1 && number_of(token) <= 31;
  };
  auto is_year = [](std::string_view token) { return (token.size() == 2 || token.size() == 4) && is_digit(token[0]); };
  return ((is_day(tokens[0]) && is_month_name(tokens[1])) || (is_month_name(tokens[0]) && is_day(tokens[1]))) &&
         is_year(tokens[2]);
}

// What may follow a date in the same field: a time, maybe with seconds,
// a fraction, a zone or AM/PM ("T10:00:00Z", " 10:00", " 9:30:00 PM").
bool is_time_after(std::string_view rest) {
  if (rest.empty()) return true;
  if (rest[0] != 'T' && rest[0] != ' ') return false;
  rest = trimmed(rest.substr(1));
  const std::size_t hours = digits_at(rest, 0);
  if (hours == 0 || hours > 2 || hours >= rest.size() || rest[hours] != ':') return false;
  return std::all_of(rest.begin(), rest.end(), [](char c) {
    return is_digit(c) || contains(":.+-Z APMapmUTC", {&c, 1});
  });
}

// The blanks that stand between an amount's parts or its groups of digits.
std::size_t blank_at(std::string_view text, std::size_t at) {
  for (std::string_view blank :
       {std::string_view(" "), std::string_view("\xC2\xA0"), std::string_view("\xE2\x80\xAF")}) {
    if (text.substr(at).starts_with(blank)) return blank.size();
  }
  return 0;
}

void skip_blanks(std::string_view text, std::size_t& at) {
  while (std::size_t blank = blank_at(text, at)) at += blank;
}

void skip_sign(std::string_view text, std::size_t& at) {
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  skip_blanks(text, at);
}

// A currency's sign or code: $, £, €, ¥, ￥, ₹, ₩, ₽, 円, 元, kr, US$, NZ$,
// EUR.
void skip_currency(std::string_view text, std::size_t& at) {
  static constexpr std::string_view kSigns[] = {"$",
                                                "\xC2\xA3",
                                                "\xE2\x82\xAC",
                                                "\xC2\xA5",
                                                "\xEF\xBF\xA5",
                                                "\xE2\x82\xB9",
                                                "\xE2\x82\xA9",
                                                "\xE2\x82\xBD",
                                                "\xE5\x86\x86",
                                                "\xE5\x85\x83",
                                                "kr",
                                                "Kr"};
  std::size_t letters = at;
  while (letters < text.size() && letters - at < 3 && text[letters] >= 'A' && text[letters] <= 'Z') ++letters;
  if (letters < text.size() && letters > at && text[letters] == '$') {
    at = letters + 1;
  } else if (letters - at == 3) {
    at = letters;
  } else {
    for (std::string_view sign : kSigns) {
      if (text.substr(at).starts_with(sign)) {
        at += sign.size();
        break;
      }
    }
  }
  skip_blanks(text, at);
}

// Digits, with ",", ".", "'" or blanks between groups of them.
bool skip_number(std::string_view text, std::size_t& at) {
  if (at >= text.size() || !is_digit(text[at])) return false;
  while (at < text.size()) {
    if (is_digit(text[at])) {
      ++at;
      continue;
    }
    std::size_t separator = contains(",.'", text.substr(at, 1)) ? 1 : blank_at(text, at);
    if (separator == 0 || at + separator >= text.size() || !is_digit(text[at + separator])) break;
    at += separator;
  }
  return true;
}

// Three capital letters: a currency (EUR) or a kind of entry (DEB), which
// says nothing of what the rest of its column holds.
bool is_code(std::string_view text) {
  return text.size() == 3 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool is_one_of(std::string_view key, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (key == name) return true;
  }
  return false;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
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

bool is_bank_date(std::string_view text) {
  text = trimmed(text);
  if (eight_digit_date(text)) return true;
  std::size_t end = 0;
  if (numeric_date(text, end) || named_month_date(text, end)) return is_time_after(text.substr(end));
  return false;
}

bool is_bank_amount(std::string_view text) {
  text = trimmed(text);
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = trimmed(text.substr(1, text.size() - 2));
  std::size_t at = 0;
  skip_sign(text, at);
  skip_currency(text, at);
  skip_sign(text, at);
  if (!skip_number(text, at)) return false;
  skip_blanks(text, at);
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  skip_blanks(text, at);
  skip_currency(text, at);
  // The credit or debit mark some banks write after an amount.
  if (at + 2 == text.size() && contains("CcDd", text.substr(at, 1)) && lower(text[at + 1]) == 'r') at += 2;
  return at == text.size();
}

Kind value_kind(std::string_view text) {
  text = trimmed(text);
  if (is_bank_date(text)) return Kind::kDate;
  if (is_bank_amount(text)) return Kind::kAmount;
  if (is_code(text)) return Kind::kNone;
  for (char c : text) {
    if (is_letter(c) || static_cast<unsigned char>(c) >= 0x80) return Kind::kDescription;
  }
  return Kind::kNone;
}

bool holds_data(const std::vector<std::string>& fields) {
  return std::any_of(fields.begin(), fields.end(), [](const std::string& field) {
    const Kind kind = value_kind(field);
    return kind == Kind::kDate || kind == Kind::kAmount;
  });
}

bool is_statement_row(const std::vector<std::string>& fields) {
  bool date = false;
  bool amount = false;
  for (const std::string& field : fields) {
    const Kind kind = value_kind(field);
    date = date || kind == Kind::kDate;
    amount = amount || kind == Kind::kAmount;
  }
  return date && amount;
}

std::size_t filled_fields(const std::vector<std::string>& fields) {
  return static_cast<std::size_t>(
      std::count_if(fields.begin(), fields.end(), [](const std::string& field) { return !trimmed(field).empty(); }));
}

std::vector<std::string> split_fields(std::string_view line, char separator) {
  if (separator == ',') return split_csv_line(line);
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      fields.emplace_back();
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

std::vector<Column> columns_of(const std::vector<std::string>& names,
                               const std::vector<std::vector<std::string>>& rows) {
  std::vector<Column> columns;
  for (const std::string& name : names) {
    Column column;
    column.named = named_kind(name);
    column.balance = contains(column_key(name), "balance");
    column.name = name;
    columns.push_back(std::move(column));
  }
  std::vector<bool> seen(columns.size(), false);
  std::vector<bool> mixed(columns.size(), false);
  for (std::size_t row = 0; row < rows.size() && row < kSampleRows; ++row) {
    const std::vector<std::string>& fields = rows[row];
    for (std::size_t k = 0; k < columns.size() && k < fields.size(); ++k) {
      const std::string_view value = trimmed(fields[k]);
      if (value.empty()) continue;
      Column& column = columns[k];
      column.empty = false;
      column.negative = column.negative || value.starts_with('-');
      if (is_code(value)) continue;
      const Kind kind = value_kind(value);
      if (kind == Kind::kNone || (seen[k] && kind != column.holds)) mixed[k] = true;
      column.holds = kind;
      seen[k] = true;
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
