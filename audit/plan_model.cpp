/*
 * Copies what the model found into the audit document. overlap lists each capability done by more
 * than one component or outside actor. add_model_copies moves usage, feature usage and ledger
 * figures across when they are present. workflows turns the model's case kinds, or its single
 * workflow, into one item per kind. None of them reads the tools or the tables.
 */
#include "audit/plan_steps.hpp"

namespace trelm::plan {

AuditJson overlap(const json& model) {
  AuditJson items = AuditJson::array();
  // Without components the model counts as absent, so no overlap is listed even if capabilities
  // exist.
  if (!model.contains("components")) return items;
  for (const json& capability : member_or(model, "capabilities", Empty<json>::array)) {
    const json& implementations = member_or(capability, "implementations", Empty<json>::array);
    const json& outside = member_or(capability, "outside_the_code", Empty<json>::array);
    // size() counts a list's or object's entries, 0 for null and 1 for anything else.
    if (implementations.size() + outside.size() <= 1) continue;
    AuditJson done_by = AuditJson::array();
    for (const json& implementation : implementations) {
      done_by.push_back(member(implementation, "component").get<std::string>());
    }
    for (const json& actor : outside) done_by.push_back(member(actor, "actor").get<std::string>());
    items.push_back(AuditJson{{"capability", copy_of(member(capability, "name"))},
                              {"case", capability.value("case", std::string())},
                              {"done_by", std::move(done_by)},
                              {"basis", "model: capabilities matched by what is done to which data"}});
  }
  return items;
}

// Each copy is added only when its source exists, and the ledger's months default to an empty
// array.
void add_model_copies(AuditJson& document, const json& model, const json& ledger) {
  if (model.contains("simplicity")) {
    document["usage"] = copy_of(member(model["simplicity"], "services_paid_for"));
  }
  if (model.contains("usage") && !model["usage"].is_null()) {
    document["feature_usage"] = copy_of(model["usage"]);
  }
  if (ledger.contains("baselines")) {
    document["ledger"] = AuditJson{{"baselines", copy_of(ledger["baselines"])},
                                   {"months", copy_of(member_or(ledger, "months", Empty<json>::array))}};
  }
}

AuditJson workflows(const json& model) {
  AuditJson items = AuditJson::array();
  if (!model.is_object()) return items;
  json kinds = model.value("case_kinds", json::array());
  const json& single = member(model, "workflows");
  // The single workflows object is used only when case_kinds is missing or empty and the object
  // has cases.
  if (kinds.empty() && single.contains("cases")) kinds.push_back(single);
  for (const json& kind : kinds) {
    AuditJson item = AuditJson::object();
    item["case"] = kind.value("case", std::string());
    item["cases"] = kind.value("cases", 0);
    // Optional members are copied only when present, so items can differ in shape.
    for (const char* optional : {"variants", "transitions", "by_actor", "read_then_write", "value_flows"}) {
      if (kind.contains(optional)) item[optional] = reparsed(kind[optional]);
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace trelm::plan
