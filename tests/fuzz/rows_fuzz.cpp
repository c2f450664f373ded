// The row reader on any file content, as CSV and as JSON Lines: the readers
// that build rows and the one that only counts them must agree, every
// non-blank JSON Lines line is either a row or counted as skipped, a CSV row
// holds only texts, a line without quotes splits at its commas alone, and a
// CSV file is refused by all of them when its first line is too wide.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/rows.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

using nlohmann::json;
using trelm::fuzzing::as_text;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// Without quotes the quoting rules play no part: fields are the stretches
// between commas, carriage returns dropped.
void check_plain_split(std::string_view line) {
  std::vector<std::string> fields = trelm::split_csv_line(line);
  FUZZ_CHECK(!fields.empty());
  if (line.find('"') != std::string_view::npos) return;
  std::vector<std::string> expected(1);
  for (char c : line) {
    if (c == ',') {
      expected.emplace_back();
    } else if (c != '\r') {
      expected.back() += c;
    }
  }
  FUZZ_CHECK(fields == expected);
}

// Whether each reader refuses the CSV file's first line as wider than the
// reader takes, and all of them alike.
bool refused_as_too_wide(const std::filesystem::path& path) {
  int refusals = 0;
  const auto refused = [&refusals](auto&& read) {
    try {
      read();
    } catch (const trelm::TooManyColumns&) {
      ++refusals;
    }
  };
  refused([&] { trelm::read_rows(path, nullptr); });
  refused([&] { trelm::count_rows(path); });
  refused([&] { trelm::for_each_row(path, nullptr, [](json&) {}); });
  FUZZ_CHECK(refusals == 0 || refusals == 3);
  return refusals == 3;
}

void check_file(const std::filesystem::path& path, std::string_view content, bool csv) {
  trelm::fuzzing::write_bytes(path, content);
  if (csv && refused_as_too_wide(path)) {
    for (std::string_view line : lines_of(content)) {
      if (is_blank(line)) continue;
      FUZZ_CHECK(trelm::split_csv_line(line).size() > trelm::kCsvColumnLimit);
      break;
    }
    return;
  }
  std::uint64_t skipped = 0;
  std::vector<json> rows = trelm::read_rows(path, &skipped);
  FUZZ_CHECK(trelm::count_rows(path) == rows.size());

  std::size_t visited = 0;
  trelm::for_each_row(path, nullptr, [&visited](json&) { ++visited; });
  FUZZ_CHECK(visited == rows.size());

  std::size_t non_blank = 0;
  for (std::string_view line : lines_of(content)) {
    if (is_blank(line)) continue;
    ++non_blank;
    if (csv) check_plain_split(line);
  }
  if (csv) {
    FUZZ_CHECK(skipped == 0);
    FUZZ_CHECK(rows.size() == (non_blank == 0 ? 0 : non_blank - 1));
  } else {
    FUZZ_CHECK(rows.size() + skipped == non_blank);
  }

  for (const json& row : rows) {
    FUZZ_CHECK(row.is_object());
    if (csv) {
      for (const json& value : row) FUZZ_CHECK(value.is_string());
    }
    (void)trelm::first_field(row, {"amount", "total", "date"});
    (void)trelm::first_field(row, {"actor.alternate_id", "target.displayname", "a..b", "."});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& folder = trelm::fuzzing::scratch_folder();
  std::string_view content = as_text(data, size);
  check_file(folder / "rows.csv", content, true);
  check_file(folder / "rows.jsonl", content, false);
  return 0;
}
