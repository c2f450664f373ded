/*
 * Builds the sentences a statement's reasons are told in. told joins an Advice's causes and ends
 * them with one closing advice from closing, which gives plain steps for a JSON Lines file and
 * spreadsheet instructions for a CSV one. The helpers listed, counted, in_quotes and first_example
 * shape the pieces those sentences are made of.
 */
#include "discover/statement_advice.hpp"

#include <nlohmann/json.hpp>

#include "discover/statement_form.hpp"

namespace trelm::statement_reasons {
namespace {

constexpr std::size_t kQuoteBytes = 40;

// The closing advice. A bank's export cannot be changed, but the file can
// be opened in a spreadsheet, mended and saved again.
std::string closing(const Advice& advice, bool csv) {
  if (!csv) {
    std::vector<std::string> steps = advice.edits;
    if (advice.no_mark) steps.emplace_back("save it again without a byte-order mark");
    // Three or more steps take a comma before the last: "a, b, and c"; two steps give "a and b".
    return listed(steps, steps.size() > 2 ? ", and " : " and ");
  }
  std::vector<std::string> with = {advice.between_columns ? "commas between the columns" : "commas"};
  if (advice.line_ends) with.emplace_back("ordinary line ends (not \"CSV (Macintosh)\")");
  if (advice.no_mark) with.emplace_back("without a byte-order mark (in Excel, as \"CSV (Comma delimited)\")");
  // For example, utf8 with no_mark gives "CSV UTF-8, with commas and without a byte-order mark
  // (...)".
  const std::string as = std::string(advice.utf8 ? "CSV UTF-8" : "CSV") + ", with " + listed(with, " and ");
  std::string spreadsheet;
  if (advice.edits.empty()) {
    spreadsheet = "open it in a spreadsheet and save it again as " + as;
  } else {
    spreadsheet = "open it in a spreadsheet";
    for (const std::string& edit : advice.edits) spreadsheet += ", " + edit;
    spreadsheet += ", and save it as " + as;
  }
  if (!advice.text_editor) return spreadsheet;
  // The text editor's save alone is enough only when nothing else is to be changed.
  const bool more =
      !advice.edits.empty() || advice.utf8 || advice.between_columns || advice.line_ends || advice.no_mark;
  return more ? "open it in a text editor and delete that quote mark, then " + spreadsheet
              : "open it in a text editor, delete that quote mark, and save it";
}

}  // namespace

std::string told(const Advice& advice, bool csv) {
  std::string text;
  // Causes "A" and "B" with a closing advice "c" give "A. B: c.".
  for (const std::string& cause : advice.causes) text += (text.empty() ? "" : ". ") + cause;
  return text + ": " + closing(advice, csv) + ".";
}

std::string in_quotes(std::string_view text) {
  std::string cut(text);
  if (cut.size() > kQuoteBytes) {
    // cut[40] exists here, and the loop steps back past UTF-8 continuation bytes (10xxxxxx) so
    // that the cut never splits a letter.
    std::size_t end = kQuoteBytes;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
    cut = cut.substr(0, end) + "...";
  }
  // Written as a JSON string: in double quotes, and bytes that are not
  // UTF-8 replaced.
  return nlohmann::json(cut).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string listed(const std::vector<std::string>& items, std::string_view last_joint) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Items a, b and c with " and " give "a, b and c"; one item gives just that item, and none
    // gives "".
    if (i > 0) text += i + 1 == items.size() ? last_joint : ", ";
    text += items[i];
  }
  return text;
}

std::string counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string first_example(std::string_view text) {
  // The example is left out when the text lost letters to the file's encoding.
  return statement_sample::lost_letters(text) ? "" : " (the first is " + in_quotes(text) + ")";
}

}  // namespace trelm::statement_reasons
