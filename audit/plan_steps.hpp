// The steps of build_audit, shared by the plan's own source files and by
// nothing else. Each step reads the discovery document's tools (and the model
// or ledger) and the working tables the earlier steps filled; nothing else is
// touched, so the steps are safe from any thread.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "audit/audit_json.hpp"
#include "audit/stage_names.hpp"
#include "common/cents.hpp"
#include "common/json_member.hpp"

namespace trelm::plan {

using nlohmann::json;  // the inputs, objects in name order; what the plan builds is AuditJson

// Filled by the savings stages, read by the later stages and the decisions.
// Keys are name keys of vendor texts.
struct Tables {
  std::map<std::string, std::string> action_of;  // the stage acting on the tool
  std::set<std::string> kept;                    // kept in a consolidation group
  std::map<std::string, std::string> into_of;    // dropped tool -> vendor kept instead
};

// The value in the document's type, nested keys staying in name order.
AuditJson copy_of(const json& value);

// The value written as compact JSON and read back into the document's type.
AuditJson reparsed(const json& value);

std::optional<AuditJson> cancel_stage(const json& tools, const json& model, Tables& tables);
std::optional<AuditJson> consolidate_stage(const json& tools, Tables& tables);
std::optional<AuditJson> right_size_stage(const json& tools, Tables& tables);
std::optional<AuditJson> retire_stage(const json& model);

// The sum of the stages' stored (already rounded) savings.
double stages_total(const AuditJson& stages);

AuditJson renewals(const json& tools, int as_of_day, int window_days);

struct DecisionSet {
  AuditJson decisions;
  AuditJson if_you_build;
};
DecisionSet decide(const json& tools, const Tables& tables, double stages_total);

AuditJson overlap(const json& model);
// "usage", "feature_usage" and "ledger", each where the model or ledger has it.
void add_model_copies(AuditJson& document, const json& model, const json& ledger);
AuditJson workflows(const json& model);

}  // namespace trelm::plan
