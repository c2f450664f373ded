// The row reader shared by every tabular input (statements, sign-in logs):
// a file is CSV when its extension is exactly ".csv", JSON Lines otherwise.
// Columns are found by lists of aliases because exporters name them
// differently. No shared state: safe to call from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/ir_error.hpp"

namespace trelm {

// The most columns a CSV file's first line may name. An export of card or
// bank transactions has a few dozen; a first line past this names no
// columns, and reading rows under it would cost memory in proportion to its
// width (a 30 MB line of commas is 31 million names).
inline constexpr std::size_t kCsvColumnLimit = 4096;

// What the readers below throw for a CSV file whose first line has more
// than kCsvColumnLimit columns, before any row is visited. what() is the
// file's path, ": " and the reason; reason() is the reason as a sentence of
// its own, for a caller that names the file its own way.
class TooManyColumns : public IrError {
 public:
  explicit TooManyColumns(const std::filesystem::path& path);
  static std::string reason();
};

// The most values a JSON Lines row may hold, nested ones included: a line
// of more is no row, since its parsed form would cost many times its bytes.
inline constexpr std::size_t kJsonRowValueLimit = 4096;

// Every row of the file, in file order. A CSV row maps header texts to field
// texts; a JSON Lines row is the line's own object. Each JSON Lines line that
// is not an object, nests deeper than kJsonDepthLimit or holds more values
// than kJsonRowValueLimit adds one to *skipped (when given; never reset).
// Throws IrError "<path>: cannot open", and TooManyColumns.
std::vector<nlohmann::json> read_rows(const std::filesystem::path& path, std::uint64_t* skipped);

// The same rows handed to `visit` one at a time, in file order, so that a
// large file need not be held in memory; `visit` may keep a row by moving
// it. Skipped lines count as above. Throws IrError "<path>: cannot open"
// and TooManyColumns before any row is visited.
void for_each_row(const std::filesystem::path& path, std::uint64_t* skipped,
                  const std::function<void(nlohmann::json&)>& visit);

// How many rows read_rows would return, without building them; throws as it
// throws.
std::size_t count_rows(const std::filesystem::path& path);

// A string's own text, "" for null, compact JSON for anything else: how a
// field that a JSON Lines row gives as a number or an object reads as text.
std::string json_text(const nlohmann::json& value);

// The text of the first candidate column that the row holds; "" when none.
// A dotted name ("actor.alternate_id") walks into nested objects.
std::string first_field(const nlohmann::json& row, std::initializer_list<std::string_view> names);

// ASCII capitals lower-cased, spaces and hyphens made underscores.
std::string column_key(std::string_view name);

// The CSV fields of one line (no line end), by the reader's quoting rules.
std::vector<std::string> split_csv_line(std::string_view line);

// The column names on `line`, the first line of the CSV file at `path`, as
// split_csv_line splits it. A line of more than kCsvColumnLimit columns is
// split no further than one past it, and throws TooManyColumns.
std::vector<std::string> csv_header(std::string_view line, const std::filesystem::path& path);

}  // namespace trelm
