#include "common/rows.hpp"

#include "common/ir_error.hpp"
#include "common/line_reader.hpp"
#include "common/utf8_path.hpp"

namespace trelm {
namespace {

using nlohmann::json;

bool is_csv(const std::filesystem::path& path) { return path.extension() == ".csv"; }

char key_char(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return (c == ' ' || c == '-') ? '_' : c;
}

// column_key(key) == reduced, without building the key: first_field runs
// for every member of every row of a statement.
bool key_reduces_to(std::string_view key, std::string_view reduced) {
  if (key.size() != reduced.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key_char(key[i]) != reduced[i]) return false;
  }
  return true;
}

LineReader open_rows(const std::filesystem::path& path) {
  LineReader reader(path);
  if (!reader.is_open()) throw IrError(path_utf8(path) + ": cannot open");
  return reader;
}

bool is_json_object_line(std::string_view line) {
  std::size_t first = line.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && line[first] == '{' && json::accept(line);
}

std::string as_text(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return "";
  return value.dump();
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

}  // namespace

std::vector<std::string> split_csv_line(std::string_view line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;  // the next byte, if any, is read as outside quotes
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else if (c != '\r') {
      field += c;
    }
  }
  fields.push_back(std::move(field));
  return fields;
}

void for_each_row(const std::filesystem::path& path, std::uint64_t* skipped,
                  const std::function<void(json&)>& visit) {
  LineReader reader = open_rows(path);
  const bool csv = is_csv(path);
  std::vector<std::string> header;
  bool have_header = false;
  std::string_view line;
  while (reader.next(line)) {
    if (is_blank_line(line)) continue;
    if (csv) {
      std::vector<std::string> fields = split_csv_line(line);
      if (!have_header) {
        header = std::move(fields);
        have_header = true;
        continue;
      }
      json row = json::object();
      std::size_t count = std::min(header.size(), fields.size());
      for (std::size_t k = 0; k < count; ++k) row[header[k]] = std::move(fields[k]);
      visit(row);
      continue;
    }
    json value = json::parse(line, nullptr, /*allow_exceptions=*/false);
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
  LineReader reader = open_rows(path);
  const bool csv = is_csv(path);
  std::size_t count = 0;
  bool have_header = false;
  std::string_view line;
  while (reader.next(line)) {
    if (is_blank_line(line)) continue;
    if (csv) {
      if (have_header) ++count;
      have_header = true;
    } else if (is_json_object_line(line)) {
      ++count;
    }
  }
  return count;
}

std::string first_field(const json& row, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (name.find('.') != std::string_view::npos) {
      if (const json* value = follow_dotted(row, name)) return as_text(*value);
      continue;
    }
    if (!row.is_object()) continue;
    for (auto it = row.begin(); it != row.end(); ++it) {
      if (key_reduces_to(it.key(), name)) return as_text(it.value());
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
