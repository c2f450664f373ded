// The causes a statement's columns and values show, judged on the file as
// it will be once its layout is mended (a separator, lines above the names):
// a byte-order mark before the names, rows shorter than the names, columns
// named otherwise than the reading looks for (with the column to rename
// where its values show it plainly), two amount columns instead of one, a
// read column left empty, and dates and amounts in forms the reading does
// not take. Used only inside discover/. Pure, safe from any thread.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "discover/statement_advice.hpp"
#include "discover/statement_reasons.hpp"
#include "discover/statement_sample.hpp"

namespace trelm::statement_reasons {

// What the file's columns and values are once its layout is mended, and
// whether the row reader reads the file as it is already, so that what it
// gathered from every row tells the causes.
struct View {
  std::vector<statement_sample::Column> columns;
  std::set<std::string> names;
  std::vector<std::vector<std::string>> rows;  // a sample; none for JSON Lines
  std::size_t first_row_line = 0;              // the line of the file the first row is on
  bool intact = true;
  bool csv = true;
};

// A CSV file with its column names: every cause of its columns and values.
// `mark_before_names`: a byte-order mark stands before the first name.
void add_column_causes(const View& view, const StatementClues& clues, bool mark_before_names, Advice& advice);

// A CSV file whose rows stand without names: the dates and amounts, where
// the values show them plainly.
void add_unnamed_causes(const View& view, const StatementClues& clues, Advice& advice);

// A JSON Lines file: its members' names and values.
void add_member_causes(const View& view, const StatementClues& clues, Advice& advice);

}  // namespace trelm::statement_reasons
