// The message of the JSON library's exception that a call throws, or "" when
// it throws none: for tables that expect the library's own error texts.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace trelm::testing {

std::string json_error_of(const auto& call) {
  try {
    call();
  } catch (const nlohmann::json::exception& error) {
    return error.what();
  }
  return "";
}

}  // namespace trelm::testing
