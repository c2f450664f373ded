// Golden files: expected outputs kept in the tree and compared byte for byte.
//
// A golden folder (for example tests/audit/golden) pairs each input with its
// expected output by name: a pattern with one "*" names the files of a kind,
// and the "*" is the case. "audit_*.json" finds the cases "empty" and "rich"
// from audit_empty.json and audit_rich.json, whose expected reports are
// report_empty.md and report_rich.md. A new case is its files and no code.
//
// When an output differs from its golden file (or the golden file is
// missing), the actual output is written into the build folder that ran the
// test, under golden-actual/ at the golden file's own path in the tree, and
// the check fails naming both files. Nothing ever rewrites a golden file by
// itself. The one deliberate step that updates one, after reading the
// difference (build/test is the folder scripts/test builds in):
//
//   cp build/test/golden-actual/tests/audit/golden/report_rich.md tests/audit/golden/report_rich.md
//
// and commit the new golden file with the change that explains it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace trelm::testing {

struct GoldenCase {
  std::string name;             // what the "*" stands for
  std::filesystem::path input;  // the input file of the case
};

// The cases of `folder` (a path inside the source tree, such as
// "tests/audit/golden") whose file names match `pattern`, in name order.
std::vector<GoldenCase> golden_cases(const std::string& folder, const std::string& pattern);

// The golden file of `folder` named by `pattern` for the case `name`.
std::filesystem::path golden_file(const std::string& folder, const std::string& pattern, const std::string& name);

// Success when the golden file holds exactly `actual`; otherwise writes
// `actual` under the build folder's golden-actual/ and fails with both paths
// and the first line that differs. Use as EXPECT_TRUE(matches_golden(...)).
::testing::AssertionResult matches_golden(const std::filesystem::path& golden, const std::string& actual);

}  // namespace trelm::testing
