/*
 * Finds golden cases by file-name pattern, maps a case name back to its golden file, and compares
 * an output with that file. golden_cases and golden_file both split the pattern at its "*" through
 * split_pattern, so a name found by the first rebuilds the same file name in the second. On a
 * mismatch, matches_golden writes the output under TRELM_BINARY_DIR/golden-actual and uses
 * first_difference to name the first differing line.
 */
#include "tests/support/golden.hpp"

#include <algorithm>

#include "tests/support/temp_dir.hpp"

namespace trelm::testing {
namespace {

namespace fs = std::filesystem;

// The text before and after the pattern's one "*".
std::pair<std::string, std::string> split_pattern(const std::string& pattern) {
  const std::size_t star = pattern.find('*');
  // Zero stars or more than one fail the test. The whole pattern then becomes the prefix with an
  // empty suffix. "audit_*.json" splits into "audit_" and ".json".
  if (star == std::string::npos || pattern.find('*', star + 1) != std::string::npos) {
    ADD_FAILURE() << "a golden pattern holds exactly one \"*\": " << pattern;
    return {pattern, ""};
  }
  return {pattern.substr(0, star), pattern.substr(star + 1)};
}

// 1-based number and text of the first line where the two texts differ.
std::pair<std::size_t, std::string> first_difference(const std::string& expected, const std::string& actual) {
  // at is the first index where the texts differ, or the shorter length if one is a prefix of the
  // other. For "a\nbc\n" against "a\nbd\n", at is 3 and one newline comes before it, so line is 2.
  // The actual line from index 2 to its newline is "bd".
  const std::size_t at =
      std::mismatch(expected.begin(), expected.begin() + std::min(expected.size(), actual.size()), actual.begin())
          .first -
      expected.begin();
  const std::size_t line = std::count(expected.begin(), expected.begin() + at, '\n') + 1;
  const std::size_t start = actual.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = (start == std::string::npos || at == 0) ? 0 : start + 1;
  return {line, actual.substr(from, actual.find('\n', from) - from)};
}

}  // namespace

std::vector<GoldenCase> golden_cases(const std::string& folder, const std::string& pattern) {
  const auto [before, after] = split_pattern(pattern);
  std::vector<GoldenCase> cases;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(TRELM_SOURCE_DIR) / folder)) {
    const std::string file = entry.path().filename().string();
    // The strict > keeps the "*" part non-empty. "audit_rich.json" (15 characters, 6 before and 5
    // after) yields the case "rich", and "audit_.json" yields no case.
    if (file.size() > before.size() + after.size() && file.starts_with(before) && file.ends_with(after)) {
      cases.push_back({file.substr(before.size(), file.size() - before.size() - after.size()), entry.path()});
    }
  }
  std::sort(cases.begin(), cases.end(), [](const GoldenCase& a, const GoldenCase& b) { return a.name < b.name; });
  if (cases.empty()) ADD_FAILURE() << "no golden case " << pattern << " in " << folder;
  return cases;
}

fs::path golden_file(const std::string& folder, const std::string& pattern, const std::string& name) {
  const auto [before, after] = split_pattern(pattern);
  return fs::path(TRELM_SOURCE_DIR) / folder / (before + name + after);
}

::testing::AssertionResult matches_golden(const fs::path& golden, const std::string& actual) {
  const bool present = fs::is_regular_file(golden);
  // A missing golden file compares as empty but is reported as missing. Its actual output is still
  // written out for copying in.
  const std::string expected = present ? read_file(golden) : std::string();
  if (present && expected == actual) return ::testing::AssertionSuccess();
  const fs::path actual_file =
      fs::path(TRELM_BINARY_DIR) / "golden-actual" / fs::relative(golden, fs::path(TRELM_SOURCE_DIR));
  write_file(actual_file, actual);
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  if (!present) {
    failure << "the golden file " << golden.string() << " is missing";
  } else {
    const auto [line, text] = first_difference(expected, actual);
    failure << golden.string() << " differs from the output at line " << line << ": \"" << text << "\"";
  }
  return failure << "\nthe actual output is in " << actual_file.string()
                 << "\n(see tests/support/golden.hpp for the one step that updates a golden file)";
}

}  // namespace trelm::testing
