// The words the reasons for a statement are told in: the causes a file
// shows, the one closing advice that gathers their mends (open it in a
// spreadsheet, change what is named, save it as CSV with commas), and how a
// text of the file stands in a sentence. Used only inside discover/. Pure,
// safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelm::statement_reasons {

inline constexpr const char* kDatesMend = "change the dates to the form YYYY-MM-DD (like 2024-01-31)";
inline constexpr const char* kAmountsMend =
    "write the amounts with a point before the cents and no currency sign (like 12.50)";
inline constexpr const char* kLineBreaksMend = "remove the line breaks from the descriptions";
inline constexpr const char* kNameLineBreakMend = "remove the line break from that column name";

// What a reason says: the file's causes in the order they are mended, and
// the mends, which one closing advice gathers.
struct Advice {
  std::vector<std::string> causes;
  std::vector<std::string> edits;  // in a spreadsheet, in this order
  bool text_editor = false;        // a quote mark to delete first, which a spreadsheet would not show
  bool utf8 = false;               // saved as CSV UTF-8
  bool between_columns = false;    // commas between the columns, not another separator
  bool line_ends = false;          // ordinary line ends
  bool no_mark = false;            // without a byte-order mark

  void add(std::string cause, std::string edit = "") {
    causes.push_back(std::move(cause));
    if (!edit.empty()) edits.push_back(std::move(edit));
  }
};

// The causes, one sentence each, the last followed by the closing advice;
// for a file read as JSON Lines (`csv` false) the mends alone.
std::string told(const Advice& advice, bool csv);

// A text from the file as it may stand in a sentence: short, cut at a
// letter's start, in double quotes, and UTF-8 whatever the file's encoding,
// since the state view must be valid JSON.
std::string in_quotes(std::string_view text);

// "a, b and c", with `last_joint` before the last.
std::string listed(const std::vector<std::string>& items, std::string_view last_joint);

// "1 line", "4 lines".
std::string counted(std::size_t count, std::string_view one, std::string_view many);

// " (the first is "31.01.2026")"; "" when the text lost letters to the
// file's encoding, which the person could not find as Trelm sees it.
std::string first_example(std::string_view text);

}  // namespace trelm::statement_reasons
