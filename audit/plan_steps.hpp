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

#include "audit/stage_names.hpp"
#include "common/cents.hpp"
#include "common/json_member.hpp"

namespace trelm::plan {

using Json = nlohmann::json;         // the inputs: objects ordered by key
using Doc = nlohmann::ordered_json;  // what the plan builds: insertion order

// Filled by the savings stages, read by the later stages and the decisions.
// Keys are name keys of vendor texts.
struct Tables {
  std::map<std::string, std::string> action_of;  // the stage acting on the tool
  std::set<std::string> kept;                    // kept in a consolidation group
  std::map<std::string, std::string> into_of;    // dropped tool -> vendor kept instead
};

// The value in the document's type, nested keys staying in name order.
Doc copy_of(const Json& value);

// The value written as compact JSON and read back into the document's type.
Doc reparsed(const Json& value);

std::optional<Doc> cancel_stage(const Json& tools, const Json& model, Tables& tables);
std::optional<Doc> consolidate_stage(const Json& tools, Tables& tables);
std::optional<Doc> right_size_stage(const Json& tools, Tables& tables);
std::optional<Doc> retire_stage(const Json& model);

// The sum of the stages' stored (already rounded) savings.
double stages_total(const Doc& stages);

Doc renewals(const Json& tools, int as_of_day, int window_days);

struct DecisionSet {
  Doc decisions;
  Doc if_you_build;
};
DecisionSet decide(const Json& tools, const Tables& tables, double stages_total);

Doc overlap(const Json& model);
// "usage", "feature_usage" and "ledger", each where the model or ledger has it.
void add_model_copies(Doc& document, const Json& model, const Json& ledger);
Doc workflows(const Json& model);

}  // namespace trelm::plan
