// Reads the audit documents and expected texts kept under tests/audit/golden/,
// and checks a renderer's sections against patched copies of the empty one.
// The folder's cases and their comparison go through tests/support/golden.hpp:
// audit_<case>.json renders to report_<case>.md and brief_<case>.md, and
// plan_<case>_input.json builds plan_<case>_audit.json.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "tests/support/golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm::testing {

inline constexpr const char* kAuditGolden = "tests/audit/golden";

inline std::string golden_text(const std::string& name) {
  return read_file(std::string(TRELM_SOURCE_DIR) + "/" + kAuditGolden + "/" + name);
}

// The document keeps the file's key order, as build_audit would have built it.
inline nlohmann::ordered_json golden_audit(const std::string& name) {
  return nlohmann::ordered_json::parse(golden_text(name));
}

// The empty plan's document with a JSON merge patch applied (a null in the
// patch removes the key, so that it reads as absent).
inline nlohmann::ordered_json empty_audit_with(const char* patch) {
  nlohmann::ordered_json audit = golden_audit("audit_empty.json");
  audit.merge_patch(nlohmann::ordered_json::parse(patch));
  return audit;
}

// A patch of the empty plan's document, and the texts its rendering must and
// must not hold.
struct SectionCase {
  const char* name;
  const char* patch;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

inline void expect_sections(std::string (*render)(const nlohmann::ordered_json&), std::span<const SectionCase> cases) {
  for (const SectionCase& c : cases) {
    const std::string text = render(empty_audit_with(c.patch));
    for (const std::string& part : c.present) EXPECT_THAT(text, ::testing::HasSubstr(part)) << c.name;
    for (const std::string& part : c.absent) EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr(part))) << c.name;
  }
}

}  // namespace trelm::testing
