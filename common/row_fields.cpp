#include "common/row_fields.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>

#include "common/row_file.hpp"
#include "common/rows.hpp"

namespace trelm {
namespace {

using nlohmann::json;

constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

// Where one field lies in its line, before its quotes are taken out.
struct RawField {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool plain = true;  // no double quote and no carriage return: the bytes are the text
};

// The first comma, double quote or carriage return at or after `from`, or
// the line's end. Eight bytes at a time where the machine allows: this
// search is most of the time spent on a statement's lines.
std::size_t next_special(std::string_view line, std::size_t from) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    // The lowest set bit marks the first byte equal to `c`; higher ones may
    // be false, which never matters since only the lowest is used.
    auto bytes_equal = [](std::uint64_t word, char c) {
      const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
      return (x - kOnes) & ~x & kHighs;
    };
    while (from + 8 <= line.size()) {
      std::uint64_t word;
      std::memcpy(&word, line.data() + from, 8);
      const std::uint64_t found = bytes_equal(word, ',') | bytes_equal(word, '"') | bytes_equal(word, '\r');
      if (found != 0) return from + static_cast<std::size_t>(std::countr_zero(found) / 8);
      from += 8;
    }
  }
  while (from < line.size() && line[from] != ',' && line[from] != '"' && line[from] != '\r') ++from;
  return from;
}

// The byte after the double quote that ends a quoted stretch opened just
// before `i`: quotes inside it are doubled, and an unclosed quote runs to
// the line's end.
std::size_t past_quoted(std::string_view line, std::size_t i) {
  for (;;) {
    const std::size_t quote = line.find('"', i);
    if (quote == std::string_view::npos) return line.size();
    if (quote + 1 < line.size() && line[quote + 1] == '"') {
      i = quote + 2;
      continue;
    }
    return quote + 1;
  }
}

// Splits a line at the commas that lie outside quotes, by the same rules as
// split_csv_line, into at most `limit` fields: the last of them then ends
// at the comma after it, and what follows is left unsplit. Returns where
// that rest begins, or npos when the line was split to its end. The quotes
// themselves are dealt with only in the fields that are wanted.
std::size_t split_raw(std::string_view line, std::vector<RawField>& fields, std::size_t limit) {
  fields.clear();
  RawField field;
  std::size_t i = 0;
  while ((i = next_special(line, i)) < line.size()) {
    const char c = line[i++];
    if (c == ',') {
      field.end = i - 1;
      fields.push_back(field);
      if (fields.size() == limit) return i;
      field = RawField{i, i, true};
      continue;
    }
    field.plain = false;
    if (c == '"') i = past_quoted(line, i);  // else a carriage return, dropped from the text
  }
  field.end = line.size();
  fields.push_back(field);
  return std::string_view::npos;
}

// How many fields `rest`, what follows a comma outside quotes, holds, counted
// no further than `most`. A rest without a double quote, as past the wanted
// columns almost every line is, has its commas counted eight at a time.
std::size_t count_fields(std::string_view rest, std::size_t most) {
  std::size_t count = 1;
  std::size_t i = 0;
  if (rest.find('"') == std::string_view::npos) {
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;
      constexpr std::uint64_t kCommas = 0x2C2C2C2C2C2C2C2Cu;
      for (; i + 8 <= rest.size() && count < most; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, rest.data() + i, 8);
        const std::uint64_t x = word ^ kCommas;                            // a zero byte for each comma
        const std::uint64_t zeros = ~(((x & kLows) + kLows) | x | kLows);  // its high bit, exactly
        count += static_cast<std::size_t>(std::popcount(zeros));
      }
    }
    for (; i < rest.size() && count < most; ++i) count += rest[i] == ',' ? 1 : 0;
    return std::min(count, most);
  }
  while (count < most && (i = next_special(rest, i)) < rest.size()) {
    const char c = rest[i++];
    if (c == ',') ++count;
    if (c == '"') i = past_quoted(rest, i);
  }
  return std::min(count, most);
}

// The text of a field that holds quotes or carriage returns. A field starts
// outside quotes and holds no comma outside them, so it reads the same on
// its own as within its line.
void unquote(std::string_view raw, std::string& text) {
  text.clear();
  bool quoted = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (quoted) {
      if (c != '"') {
        text += c;
      } else if (i + 1 < raw.size() && raw[i + 1] == '"') {
        text += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c != '\r') {
      text += c;
    }
  }
}

// The wanted columns of the lines under one CSV header. A line's row holds
// the header names whose first position lies within the line's fields, each
// with the field of its last such position; so for each count of fields
// (up to the header's) the field that each choice reads is found once.
class CsvFields : public RowFields {
 public:
  CsvFields(const std::vector<std::string>& header, const ColumnChoices& choices)
      : header_size_(header.size()), sources_(header.size() + 1), unquoted_(choices.size()) {
    std::map<std::string, std::vector<std::size_t>> by_name;
    for (std::size_t k = 0; k < header.size(); ++k) by_name[header[k]].push_back(k);
    std::unordered_map<std::string, std::vector<std::size_t>> by_key;  // columns_ indices, in name order
    for (auto& [name, positions] : by_name) {
      by_key[column_key(name)].push_back(columns_.size());
      columns_.push_back(Column{name, std::move(positions)});
    }
    // Each choice's columns are found once here, so a count of fields costs
    // a look at those columns alone, never a walk over the header.
    for (const std::initializer_list<std::string_view>& names : choices) {
      std::vector<std::size_t>& order = candidates_.emplace_back();
      for (std::string_view name : names) {
        auto found = by_key.find(std::string(name));
        if (found == by_key.end()) continue;
        order.insert(order.end(), found->second.begin(), found->second.end());
        for (std::size_t index : found->second) split_ = std::max(split_, columns_[index].positions.back() + 1);
      }
    }
    texts_.resize(choices.size());
  }

  // The fields a choice may read are split off; past them, the line's
  // fields are only counted, up to the header's width.
  void read(std::string_view line) {
    const std::size_t rest = split_raw(line, raw_, std::min(split_, header_size_));
    width_ = raw_.size();
    if (rest != std::string_view::npos && width_ < header_size_) {
      width_ += count_fields(line.substr(rest), header_size_ - width_);
    }
    const std::vector<std::size_t>& sources = sources_of(width_);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (sources[i] == kAbsent) {
        texts_[i] = std::string_view();
        continue;
      }
      const RawField& field = raw_[sources[i]];
      const std::string_view bytes = line.substr(field.begin, field.end - field.begin);
      if (field.plain) {
        texts_[i] = bytes;
      } else {
        unquote(bytes, unquoted_[i]);
        texts_[i] = unquoted_[i];
      }
    }
  }

  std::vector<std::string> member_names() const override {
    std::vector<std::string> names;
    for (const Column& column : columns_) {
      if (column.positions.front() < width_) names.push_back(column.name);
    }
    return names;
  }

 private:
  struct Column {
    std::string name;
    std::vector<std::size_t> positions;  // ascending
  };

  // first_field's rule on a row of the first `width` fields: the first
  // candidate that some member's key reduces to decides, through the first
  // such member in key order, whose value is the field of its last position.
  const std::vector<std::size_t>& sources_of(std::size_t width) {
    std::optional<std::vector<std::size_t>>& known = sources_[width];
    if (known) return *known;
    known.emplace();
    for (const std::vector<std::size_t>& order : candidates_) {
      std::size_t source = kAbsent;
      for (std::size_t index : order) {
        const std::vector<std::size_t>& positions = columns_[index].positions;
        if (positions.front() >= width) continue;
        source = *(std::lower_bound(positions.begin(), positions.end(), width) - 1);
        break;
      }
      known->push_back(source);
    }
    return *known;
  }

  std::size_t header_size_;
  std::size_t split_ = 1;        // fields split off a line: one past the last position a choice may read
  std::vector<Column> columns_;  // one per distinct name, in name order
  // For each choice, the columns_ indices whose names reduce to one of its
  // candidates: by candidate, then in name order.
  std::vector<std::vector<std::size_t>> candidates_;
  std::vector<std::optional<std::vector<std::size_t>>> sources_;  // by width
  std::vector<RawField> raw_;
  std::vector<std::string> unquoted_;  // one per choice
  std::size_t width_ = 0;
};

// A JSON Lines row, looked up with first_field.
class JsonFields : public RowFields {
 public:
  explicit JsonFields(const ColumnChoices& choices) : choices_(choices), values_(choices.size()) {
    texts_.resize(choices.size());
  }

  void read(const json& row) {
    row_ = &row;
    for (std::size_t i = 0; i < choices_.size(); ++i) {
      values_[i] = first_field(row, choices_[i]);
      texts_[i] = values_[i];
    }
  }

  std::vector<std::string> member_names() const override {
    std::vector<std::string> names;
    for (const auto& member : row_->items()) names.push_back(member.key());
    return names;
  }

 private:
  const ColumnChoices& choices_;
  std::vector<std::string> values_;
  const json* row_ = nullptr;
};

void visit_csv(const std::filesystem::path& path, const ColumnChoices& choices, const RowFieldsVisitor& visit) {
  LineReader lines = open_row_file(path);
  std::optional<CsvFields> fields;
  std::string_view line;
  while (lines.next(line)) {
    if (is_blank_line(line)) continue;
    if (!fields) {
      fields.emplace(csv_header(line, path), choices);
      continue;
    }
    fields->read(line);
    visit(*fields);
  }
}

}  // namespace

void for_each_row_fields(const std::filesystem::path& path, std::uint64_t* skipped, const ColumnChoices& choices,
                         const RowFieldsVisitor& visit) {
  if (is_csv_file(path)) {
    visit_csv(path, choices, visit);
    return;
  }
  JsonFields fields(choices);
  for_each_row(path, skipped, [&](const json& row) {
    fields.read(row);
    visit(fields);
  });
}

}  // namespace trelm
