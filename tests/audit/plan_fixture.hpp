// Audit inputs written as JSON text, the way the report route hands them over
// (objects ordered by key), and small readers of the plan's result.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "audit/audit.hpp"

namespace trelm::testing {

inline AuditInputs plan_inputs(const std::string& discovered, const std::string& model = "null",
                               const std::string& ledger = "null") {
  AuditInputs inputs;
  inputs.discovered = nlohmann::json::parse(discovered);
  inputs.model = nlohmann::json::parse(model);
  inputs.ledger = nlohmann::json::parse(ledger);
  return inputs;
}

// The discovery document {"as_of": ..., "tools": [...]} around the tools' JSON.
inline std::string discovered_with(const std::string& tools, const std::string& as_of = "\"2024-06-01\"") {
  return "{\"as_of\":" + as_of + ",\"tools\":[" + tools + "]}";
}

// The stage of that name, or null when the plan has none.
inline nlohmann::ordered_json stage_named(const nlohmann::ordered_json& audit, const std::string& name) {
  for (const nlohmann::ordered_json& stage : audit.at("stages")) {
    if (stage.at("stage") == name) return stage;
  }
  return nullptr;
}

// The decision about that tool, or null.
inline nlohmann::ordered_json decision_on(const nlohmann::ordered_json& audit, const std::string& tool) {
  for (const nlohmann::ordered_json& decision : audit.at("decisions")) {
    if (decision.at("tool") == tool) return decision;
  }
  return nullptr;
}

inline std::string keys_of(const nlohmann::ordered_json& object) {
  std::string keys;
  for (const auto& [key, value] : object.items()) keys += (keys.empty() ? "" : ",") + key;
  return keys;
}

}  // namespace trelm::testing
