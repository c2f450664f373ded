#include "common/rows.hpp"

#include <map>
#include <optional>

#include "common/json_depth.hpp"
#include "common/names.hpp"
#include "common/row_file.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

using nlohmann::json;

char key_char(char c) { return (c == ' ' || c == '-') ? '_' : ascii_lower(c); }

// column_key(key) == reduced, without building the key: first_field runs
// for every member of every row of a statement.
bool key_reduces_to(std::string_view key, std::string_view reduced) {
  if (key.size() != reduced.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key_char(key[i]) != reduced[i]) return false;
  }
  return true;
}

// Whether a line may be parsed as a row: nested no deeper than
// kJsonDepthLimit (a row nested that deep would exhaust the stack the first
// time it is copied or written out) and of fewer values than
// kJsonRowValueLimit (whose parsed form would cost twenty times the line).
bool within_json_row_bounds(std::string_view line) {
  const JsonOutline outline = json_outline(line);
  return outline.deepest <= kJsonDepthLimit && outline.marks < kJsonRowValueLimit;
}

// The line's row, or a discarded value when it is none: not exactly one
// value, or past the bounds above.
json json_row_of(std::string_view line) {
  if (!within_json_row_bounds(line)) return json(json::value_t::discarded);
  return json::parse(line, nullptr, /*allow_exceptions=*/false);
}

bool is_json_object_line(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && line[first] == '{' && within_json_row_bounds(line) && json::accept(line);
}

// The last member, in key order, whose key reduces to `segment`.
const json* last_member_named(const json& object, const std::string& segment) {
  const json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (key_reduces_to(it.key(), segment)) found = &it.value();
  }
  return found;
}

// Follows a dotted name; null when the name fails.
const json* follow_dotted(const json& row, std::string_view name) {
  const json* current = &row;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = name.find('.', start);
    std::string segment = column_key(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
    const json* holder = nullptr;
    if (current->is_object()) {
      holder = current;
    } else if (current->is_array() && !current->empty() && current->front().is_object()) {
      holder = &current->front();
    }
    if (holder == nullptr) return nullptr;
    current = last_member_named(*holder, segment);
    if (current == nullptr) return nullptr;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return current->is_null() ? nullptr : current;
}

// The reason TooManyColumns gives, after "Its " or "<path>: its ".
constexpr std::string_view kTooManyColumns =
    "first line has more than 4,096 columns, so it is not a statement's column names: export the statement from "
    "your bank again as CSV, with a first line such as Date,Description,Amount.";
static_assert(kCsvColumnLimit == 4096, "kTooManyColumns names the limit");

// Splits a line into fields[0..n), returning n, and stops at the `limit`th
// field (which then ends at the comma after it): the fields past it matter
// to no caller, and a line of millions of commas would cost a string each.
// The vector's strings are reused (cleared, their storage kept) so that a
// long file allocates once.
std::size_t split_csv_into(std::string_view line, std::vector<std::string>& fields,
                           std::size_t limit = static_cast<std::size_t>(-1)) {
  std::size_t used = 0;
  auto next_field = [&fields, &used]() -> std::string& {
    if (used == fields.size()) fields.emplace_back();
    std::string& field = fields[used++];
    field.clear();
    return field;
  };
  std::string* field = &next_field();
  bool quoted = false;
  std::size_t i = 0;
  while (i < line.size()) {
    if (quoted) {
      // Everything up to the next double quote is kept as it is.
      const std::size_t quote = line.find('"', i);
      if (quote == std::string_view::npos) {
        field->append(line.substr(i));
        break;
      }
      field->append(line.substr(i, quote - i));
      if (quote + 1 < line.size() && line[quote + 1] == '"') {
        *field += '"';
        i = quote + 2;
      } else {
        quoted = false;  // the next byte, if any, is read as outside quotes
        i = quote + 1;
      }
      continue;
    }
    std::size_t plain = i;
    while (plain < line.size() && line[plain] != '"' && line[plain] != ',' && line[plain] != '\r') ++plain;
    field->append(line.substr(i, plain - i));
    if (plain == line.size()) break;
    if (line[plain] == '"') {
      quoted = true;
    } else if (line[plain] == ',') {
      if (used == limit) break;
      field = &next_field();
    }  // a carriage return outside quotes is dropped
    i = plain + 1;
  }
  return used;
}

// Turns split CSV lines into rows. Every row of a file has the same members
// unless a line is short, so when the visitor has left the previous row in
// place its values are swapped for the new ones instead of the row being
// built again: a statement of hundreds of thousands of rows then costs
// next to no allocation per row.
class CsvRows {
 public:
  explicit CsvRows(const std::vector<std::string>& header) : width_(header.size()) {
    std::map<std::string, std::vector<std::size_t>> by_name;
    for (std::size_t k = 0; k < header.size(); ++k) by_name[header[k]].push_back(k);
    for (auto& [name, positions] : by_name) columns_.push_back(Column{name, std::move(positions)});
  }

  // Makes `row` the row of fields[0..count).
  void fill(json& row, std::vector<std::string>& fields, std::size_t count) const {
    const std::size_t width = std::min(width_, count);
    if (row.is_object() && has_members_of(row, width)) {
      auto member = row.begin();
      for (const Column& column : columns_) {
        const std::size_t k = source(column, width);
        if (k == kAbsent) continue;
        json& value = member.value();
        ++member;
        if (value.is_string()) {
          value.get_ref<std::string&>().swap(fields[k]);
        } else {
          value = fields[k];
        }
      }
      return;
    }
    row = json::object();
    json::object_t& object = row.get_ref<json::object_t&>();
    for (const Column& column : columns_) {
      const std::size_t k = source(column, width);
      if (k != kAbsent) object.emplace_hint(object.end(), column.name, std::move(fields[k]));
    }
  }

  // The most fields a line's row takes: those past it are not split off.
  std::size_t width() const { return width_; }

 private:
  struct Column {
    std::string name;
    std::vector<std::size_t> positions;  // ascending
  };
  static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

  // The field that gives the column its value: the last of its positions
  // within the line, since a later column of the same name wins.
  static std::size_t source(const Column& column, std::size_t width) {
    std::size_t found = kAbsent;
    for (std::size_t k : column.positions) {
      if (k >= width) break;
      found = k;
    }
    return found;
  }

  bool has_members_of(const json& row, std::size_t width) const {
    auto member = row.begin();
    for (const Column& column : columns_) {
      if (column.positions.front() >= width) continue;
      if (member == row.end() || member.key() != column.name) return false;
      ++member;
    }
    return member == row.end();
  }

  std::size_t width_;
  std::vector<Column> columns_;  // one per distinct name, in name order
};

}  // namespace

TooManyColumns::TooManyColumns(const std::filesystem::path& path)
    : IrError(path_utf8(path) + ": its " + std::string(kTooManyColumns)) {}

std::string TooManyColumns::reason() { return "Its " + std::string(kTooManyColumns); }

std::vector<std::string> split_csv_line(std::string_view line) {
  std::vector<std::string> fields;
  fields.resize(split_csv_into(line, fields));
  return fields;
}

std::vector<std::string> csv_header(std::string_view line, const std::filesystem::path& path) {
  std::vector<std::string> fields;
  const std::size_t count = split_csv_into(line, fields, kCsvColumnLimit + 1);
  if (count > kCsvColumnLimit) throw TooManyColumns(path);
  fields.resize(count);
  return fields;
}

void for_each_row(const std::filesystem::path& path, std::uint64_t* skipped, const std::function<void(json&)>& visit) {
  LineReader reader = open_row_file(path);
  const bool csv = is_csv_file(path);
  std::optional<CsvRows> csv_rows;
  std::vector<std::string> fields;
  json row;
  std::string_view line;
  while (reader.next(line)) {
    if (is_blank_line(line)) continue;
    if (csv) {
      if (!csv_rows) {
        csv_rows.emplace(csv_header(line, path));
        continue;
      }
      const std::size_t count = split_csv_into(line, fields, csv_rows->width());
      csv_rows->fill(row, fields, count);
      visit(row);
      continue;
    }
    json value = json_row_of(line);
    if (value.is_object()) {
      visit(value);
    } else if (skipped != nullptr) {
      ++*skipped;
    }
  }
}

std::vector<json> read_rows(const std::filesystem::path& path, std::uint64_t* skipped) {
  std::vector<json> rows;
  for_each_row(path, skipped, [&rows](json& row) { rows.push_back(std::move(row)); });
  return rows;
}

std::size_t count_rows(const std::filesystem::path& path) {
  LineReader reader = open_row_file(path);
  const bool csv = is_csv_file(path);
  std::size_t count = 0;
  bool have_header = false;
  std::string_view line;
  while (reader.next(line)) {
    if (is_blank_line(line)) continue;
    if (csv) {
      if (have_header) {
        ++count;
      } else {
        csv_header(line, path);
        have_header = true;
      }
    } else if (is_json_object_line(line)) {
      ++count;
    }
  }
  return count;
}

std::string json_text(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
}

std::string first_field(const json& row, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (name.find('.') != std::string_view::npos) {
      if (const json* value = follow_dotted(row, name)) return json_text(*value);
      continue;
    }
    if (!row.is_object()) continue;
    for (auto it = row.begin(); it != row.end(); ++it) {
      if (key_reduces_to(it.key(), name)) return json_text(it.value());
    }
  }
  return "";
}

std::string column_key(std::string_view name) {
  std::string key(name);
  for (char& c : key) c = key_char(c);
  return key;
}

}  // namespace trelm
