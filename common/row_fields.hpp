// A few chosen columns of every row of a row file, each read as first_field
// reads it from the row that read_rows makes, for callers that need only
// those columns of a long file (a statement of hundreds of thousands of
// rows). A CSV line is split into fields and only the chosen ones are taken
// out, without building the row: which field a column names depends only on
// the header and on how many fields the line has, so that is worked out once
// per field count. A JSON Lines file is read row by row with first_field.
// No shared state: safe to call from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace trelm {

// One list of plain candidate names per wanted column, as first_field takes
// them. The lists must outlive the reading (string literals do).
using ColumnChoices = std::vector<std::initializer_list<std::string_view>>;

// What a visitor sees of one row.
class RowFields {
 public:
  virtual ~RowFields() = default;
  // first_field(row, choices[column]); valid until the visit returns.
  std::string_view text(std::size_t column) const { return texts_[column]; }
  // The keys of the row's members, in key order.
  virtual std::vector<std::string> member_names() const = 0;

 protected:
  std::vector<std::string_view> texts_;  // one per choice
};

using RowFieldsVisitor = std::function<void(const RowFields& row)>;

// The rows of the file as for_each_row reads them (the same rows, the same
// count added to *skipped), each handed to `visit` in file order. Throws
// IrError "<path>: cannot open", and TooManyColumns (common/rows.hpp) for a
// CSV header wider than kCsvColumnLimit, before any row is visited. A line
// costs its own bytes and a few words for each of its fields up to the
// header's width, however many more it holds.
void for_each_row_fields(const std::filesystem::path& path, std::uint64_t* skipped, const ColumnChoices& choices,
                         const RowFieldsVisitor& visit);

}  // namespace trelm
