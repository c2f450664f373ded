/*
 * Turns the discovered tools into one decision per tool and lists the renewals due soon. decide
 * reads the Tables that the cancel, consolidate and right-size stages filled, so it must run after
 * them, and gives each tool exactly one decision text. It also sums the monthly costs of the build
 * tools into the if_you_build figures, adding the stages' total for the combined figure. renewals
 * works on its own, from each tool's cost member and the as-of day.
 */
#include <algorithm>
#include <utility>
#include <vector>

#include "audit/audit.hpp"
#include "audit/decision_kinds.hpp"
#include "audit/plan_steps.hpp"
#include "common/names.hpp"

namespace trelm::plan {

// A tool is listed only when cost.next_renewal is text. With as_of_day 100 and a 30-day window, a
// renewal on day 125 is due, day 131 is too far off and day 99 is past. Text that date_to_day
// cannot parse gives -1, which is never due once an as-of day exists.
AuditJson renewals(const json& tools, int as_of_day, int window_days) {
  std::vector<std::pair<std::string, AuditJson>> listed;
  for (const json& tool : tools) {
    if (!tool.contains("cost")) continue;
    const json& cost = tool["cost"];
    const json& next_renewal = member(cost, "next_renewal");
    if (!next_renewal.is_string()) continue;
    const std::string& renews = next_renewal.get_ref<const std::string&>();
    const int day = date_to_day(renews);
    // Without an as-of date nothing can be judged too far off or past.
    const bool due = as_of_day < 0 || (day >= as_of_day && day - as_of_day <= window_days);
    if (!due) continue;
    listed.emplace_back(renews, AuditJson{{"tool", copy_of(member(tool, "vendor"))},
                                          {"renews", renews},
                                          {"cadence", copy_of(member(cost, "cadence"))},
                                          {"monthly", copy_of(member(cost, "monthly"))}});
  }
  // Sorts by the renewal text, which is date order for zero-padded year-month-day text.
  // stable_sort keeps tools that renew on the same day in tool order.
  std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  AuditJson items = AuditJson::array();
  for (std::pair<std::string, AuditJson>& item : listed) items.push_back(std::move(item.second));
  return items;
}

// path defaults to decide, so a tool without a catalog path falls to the last branch unless a
// stage acted on it.
DecisionSet decide(const json& tools, const Tables& tables, double stages_total) {
  AuditJson decisions = AuditJson::array();
  AuditJson build_tools = AuditJson::array();
  double build_sum = 0.0;
  for (const json& tool : tools) {
    const std::string key = name_key(tool.value("vendor", std::string()));
    const std::string path = tool.value("path", std::string("decide"));
    const double cost = monthly_cost(tool);
    AuditJson decision = AuditJson::object();
    decision["tool"] = copy_of(member(tool, "vendor"));
    decision["category"] = tool.value("category", std::string());
    // A cost that is zero, negative or not a number becomes null, so the brief shows it as
    // unknown.
    decision["monthly"] = cost > 0 ? AuditJson(round_cents(cost)) : AuditJson(nullptr);

    // The strongest action wins: cancelled, then dropped, then the catalog path.
    const auto action = tables.action_of.find(key);
    const auto into = tables.into_of.find(key);
    // Only the cancel action wins here. A right-size action falls through, so the tool still gets
    // its catalog path, and a kept tool records the action as also.
    if (action != tables.action_of.end() && action->second == kCancelStage) {
      decision["decision"] = kCancelDecision;
      decision["why"] = "paid for and not used in the window";
    } else if (into != tables.into_of.end()) {
      decision["decision"] = kConsolidateDecision;
      decision["into"] = into->second;
      decision["why"] = "another tool does the same job and is used more: " + into->second;
    } else if (path == "build") {
      decision["decision"] = kBuildDecision;
      decision["why"] = tool.value("path_why", std::string());
      // Only positive costs enter build_sum, so a tool with an unknown cost adds nothing to the
      // saving.
      if (cost > 0) build_sum += cost;
      build_tools.push_back(member(tool, "vendor").get<std::string>());
    } else if (path == "keep" || path == "consolidate") {
      decision["decision"] = kKeepDecision;
      decision["why"] = tool.value("path_why", std::string());
      if (action != tables.action_of.end()) decision["also"] = action->second;
    } else {
      decision["decision"] = kDecideDecision;
      decision["why"] = tool.value("path_why", std::string("not in the catalog: decide with the person what it's for"));
    }

    if (tool.contains("path_detail")) decision["detail"] = copy_of(tool["path_detail"]);
    if (tool.contains("users")) decision["users"] = copy_of(tool["users"]);
    if (tool.contains("cost")) decision["cost"] = copy_of(tool["cost"]);
    // seen_in is always written, as an empty array when the tool has none, so the brief can join
    // it without a check.
    decision["seen_in"] = copy_of(member_or(tool, "seen_in", Empty<json>::array));
    decisions.push_back(std::move(decision));
  }

  // Each figure is rounded from the unrounded sums, never from another rounded one.
  AuditJson if_you_build = AuditJson::object();
  if_you_build["tools"] = std::move(build_tools);
  if_you_build["monthly_saving"] = round_cents(build_sum);
  if_you_build["yearly_saving"] = round_cents(12 * build_sum);
  if_you_build["total_with_stages_monthly"] = round_cents(build_sum + stages_total);
  if_you_build["not_counted"] = "your own hosting and upkeep, and the time to build: not estimated";
  if_you_build["basis"] =
      "each build tool's monthly cost from discover; tools cancelled or consolidated are counted there, not here";
  return DecisionSet{std::move(decisions), std::move(if_you_build)};
}

}  // namespace trelm::plan
