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

}  // namespace trelm::testing
