// Reads the audit documents and expected texts kept under tests/audit/golden/.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.hpp"

namespace trelm::testing {

inline std::string golden_text(const std::string& name) {
  return read_file(std::string(TRELM_SOURCE_DIR) + "/tests/audit/golden/" + name);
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

}  // namespace trelm::testing
