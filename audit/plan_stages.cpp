/*
 * Builds the plan's stages from the discovered tools and the model: cancel, consolidate,
 * right-size and retire. Each returns nothing when it has no items. The first three share Tables:
 * action_of records each tool's stage by name key, into_of records the tool a dropped one moves
 * into, and kept records the tools that consolidation kept. Each skips tools an earlier stage
 * recorded, so they must run in the order cancel, consolidate, right-size for every tool to be
 * counted once. stages_total then sums the stages' monthly savings.
 */
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audit/audit.hpp"
#include "audit/plan_steps.hpp"
#include "common/civil_days.hpp"
#include "common/names.hpp"

namespace trelm {

using plan::json;

// Returns -1 when the text does not start with three dash-separated numbers. Month and day are
// passed on exactly as parsed.
int date_to_day(const std::string& text) {
  int y = 0;
  int m = 0;
  int d = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3) return -1;
  // %4d and %2d keep every part small, so the day always fits an int.
  return static_cast<int>(days_from_civil(y, m, d));
}

namespace {

// A tool without users counts as 0 active.
int active_users(const json& tool) {
  if (!tool.contains("users")) return 0;
  return member(tool["users"], "active").get<int>();
}

std::string vendor_text(const json& tool) { return member(tool, "vendor").get<std::string>(); }

}  // namespace

// Puts the tool to keep first. More active users wins, so 5 active beats 3; on a tie the dearer
// tool comes first.
bool consolidation_order(const json& a, const json& b) {
  const int a_active = active_users(a);
  const int b_active = active_users(b);
  if (a_active != b_active) return a_active > b_active;
  return monthly_cost(a) > monthly_cost(b);
}

namespace plan {

// Two sources add items. Discovery adds a tool that has users, whose active count is 0 and whose
// cost is above 0. The model adds a paid service that it marks as unused.
std::optional<AuditJson> cancel_stage(const json& tools, const json& model, Tables& tables) {
  AuditJson items = AuditJson::array();
  double saving = 0.0;
  std::set<std::string> cancelled;  // by the discovery rule
  for (const json& tool : tools) {
    if (!tool.contains("users")) continue;
    if (member(tool["users"], "active").get<int>() != 0) continue;
    const double cost = monthly_cost(tool);
    // Written so that a cost that is not a number is not above 0 either:
    // cancelling it would make the saving null.
    if (!(cost > 0)) continue;
    const std::string key = name_key(vendor_text(tool));
    cancelled.insert(key);
    tables.action_of[key] = kCancelStage;
    items.push_back(AuditJson{{"tool", copy_of(member(tool, "vendor"))},
                              {"monthly", cost},
                              {"why", "nobody used it within the window"},
                              {"basis", "discover: sign-ins and expenses"}});
    saving += cost;
  }

  if (model.contains("simplicity")) {
    const json& paid = member_or(member(model["simplicity"], "services_paid_for"), "paid", Empty<json>::array);
    for (const json& entry : paid) {
      // used defaults to true, so only an explicit false leads to a cancellation.
      if (entry.value("used", true)) continue;
      const std::string key = name_key(entry.value("system", std::string()));
      if (cancelled.count(key) != 0) continue;
      const json* found = nullptr;
      for (const json& tool : tools) {
        if (name_key(tool.value("vendor", std::string())) == key) {
          found = &tool;
          break;
        }
      }
      // Not added to `cancelled`: a system the model lists twice is listed twice.
      tables.action_of[key] = kCancelStage;
      // A system with no matching tool gets a null monthly and adds 0 to the saving.
      const double cost = found != nullptr ? monthly_cost(*found) : 0.0;
      items.push_back(AuditJson{{"tool", copy_of(member(entry, "system"))},
                                {"monthly", found != nullptr ? AuditJson(cost) : AuditJson(nullptr)},
                                {"why", "nothing called it in the recorded window"},
                                {"basis", found != nullptr ? "model: recordings; cost: discover"
                                                           : "model: recordings; no cost found for it"}});
      saving += cost;
    }
  }

  // No items means no stage, so the document omits it.
  if (items.empty()) return std::nullopt;
  return AuditJson{{"stage", kCancelStage},
                   {"effort", "none: cancel before the renewal"},
                   {"monthly_saving", round_cents(saving)},
                   {"items", std::move(items)},
                   {"basis", "discover and model, per item"}};
}

// Groups tools by category, skipping those without a category and those already cancelled.
// std::map walks the categories in sorted order.
std::optional<AuditJson> consolidate_stage(const json& tools, Tables& tables) {
  std::map<std::string, std::vector<const json*>> by_category;  // points into the tools
  for (const json& tool : tools) {
    const std::string category = tool.value("category", std::string());
    if (category.empty()) continue;
    // A tool already cancelled is never consolidated.
    if (tables.action_of.count(name_key(tool.value("vendor", std::string()))) != 0) continue;
    by_category[category].push_back(&tool);
  }

  AuditJson items = AuditJson::array();
  double saving = 0.0;
  for (auto& [category, group] : by_category) {
    // A category with a single tool has nothing to consolidate.
    if (group.size() < 2) continue;
    std::stable_sort(group.begin(), group.end(),
                     [](const json* a, const json* b) { return consolidation_order(*a, *b); });
    // After sorting, the first tool is kept and every other tool is dropped into it, with its
    // whole monthly cost counted as saved.
    const json& keep = *group.front();
    AuditJson drop = AuditJson::array();
    double group_saving = 0.0;
    for (std::size_t i = 1; i < group.size(); ++i) {
      const json& dropped = *group[i];
      const std::string vendor = vendor_text(dropped);
      drop.push_back(vendor);
      group_saving += monthly_cost(dropped);
      const std::string key = name_key(vendor);
      tables.action_of[key] = kConsolidateStage;
      tables.into_of[key] = vendor_text(keep);
    }
    // Recorded for right_size_stage, which skips kept tools.
    tables.kept.insert(name_key(vendor_text(keep)));
    items.push_back(
        AuditJson{{"category", category},
                  {"keep", copy_of(member(keep, "vendor"))},
                  {"drop", std::move(drop)},
                  {"monthly", round_cents(group_saving)},
                  {"basis", "discover: the catalog's category; kept: the most active users, then the dearest"}});
    saving += group_saving;
  }

  if (items.empty()) return std::nullopt;
  return AuditJson{{"stage", kConsolidateStage},
                   {"effort", "a migration: Trelm's link and replay prove it"},
                   {"monthly_saving", round_cents(saving)},
                   {"items", std::move(items)},
                   {"basis", "discover, per item"}};
}

// Lists tools with unused seats that no earlier stage acted on or kept.
std::optional<AuditJson> right_size_stage(const json& tools, Tables& tables) {
  AuditJson items = AuditJson::array();
  double saving = 0.0;
  for (const json& tool : tools) {
    const std::string key = name_key(tool.value("vendor", std::string()));
    if (!tool.contains("seats")) continue;
    const json& seats = tool["seats"];
    if (member(seats, "unused").get<int>() <= 0) continue;
    // Cancelled and dropped tools save their whole cost already; a kept tool
    // takes the dropped tools' people onto its seats.
    if (tables.action_of.count(key) != 0 || tables.kept.count(key) != 0) continue;
    const double cost = monthly_cost(tool);
    const double unused_monthly = member(seats, "unused_monthly").get<double>();
    // The saving is capped at the tool's cost: a cost of 50 with unused_monthly 80 saves 50. When
    // there is no positive cost, unused_monthly is used as it is.
    const double tool_saving = cost > 0 ? std::min(cost, unused_monthly) : unused_monthly;
    tables.action_of[key] = kRightSizeStage;
    items.push_back(
        AuditJson{{"tool", copy_of(member(tool, "vendor"))},
                  {"unused_seats", copy_of(member(seats, "unused"))},
                  {"of", copy_of(member(seats, "paid"))},
                  {"monthly", round_cents(tool_saving)},
                  {"by", tool.contains("cost") ? copy_of(member(tool["cost"], "next_renewal")) : AuditJson(nullptr)},
                  {"basis", copy_of(member(seats, "basis"))}});
    saving += tool_saving;
  }

  if (items.empty()) return std::nullopt;
  return AuditJson{{"stage", kRightSizeStage},
                   {"effort", "none: an admin change, by the renewal date"},
                   {"monthly_saving", round_cents(saving)},
                   {"items", std::move(items)},
                   {"basis", "discover: seats paid minus the users active in the window"}};
}

// Lists components that the model classes as independently removable or as replaceable after their
// dependents change. Its saving is null because it saves upkeep, not a bill.
std::optional<AuditJson> retire_stage(const json& model) {
  if (!model.contains("components")) return std::nullopt;
  AuditJson items = AuditJson::array();
  for (const json& component : model["components"]) {
    const json& replaceability = member(component, "replaceability");
    const std::string kind = replaceability.value("class", std::string());
    if (kind != "independently_removable" && kind != "replaceable_after_dependents_change") continue;
    items.push_back(AuditJson{{"component", copy_of(member(component, "id"))},
                              {"class", kind},
                              {"reason", replaceability.value("reason", std::string())},
                              {"confidence", replaceability.value("confidence", std::string())}});
  }

  if (items.empty()) return std::nullopt;
  return AuditJson{{"stage", kRetireStage},
                   {"effort", "Trelm's stages: plan, replay, two approvals"},
                   {"monthly_saving", nullptr},
                   {"saves", "maintenance and failure points, not a bill (unless its host or tool is paid for)"},
                   {"items", std::move(items)},
                   {"basis", "model: replaceability, from code, recordings and the deployment"}};
}

// Adds each stage's already rounded monthly_saving and skips values that are not numbers, such as
// retire's null.
double stages_total(const AuditJson& stages) {
  double total = 0.0;
  for (const AuditJson& stage : stages) {
    const AuditJson& saving = stage["monthly_saving"];
    if (saving.is_number()) total += saving.get<double>();
  }
  return total;
}

}  // namespace plan
}  // namespace trelm
