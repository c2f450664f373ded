/*
 * Assembles the whole audit document from the discovered tools, the model, the ledger and the
 * logs. build_audit runs the stage builders on one shared Tables, orders their output for the
 * reader and totals their savings. It then lets decide read the same tables, so each tool's
 * decision matches the stage that counted it. The small helpers give the title, the summary
 * figures and the undeclared vendor list.
 */
#include <optional>
#include <utility>

#include "audit/audit.hpp"
#include "audit/plan_steps.hpp"

namespace trelm {

namespace {

using plan::json;

std::string title_of(const std::string& name) { return name.empty() ? "Trelm Audit" : "Trelm Audit: " + name; }

// Copies the discover summary counts, each 0 when missing, and takes the saving figures from the
// stages' total. The basis names the model only when the model is a non-empty object.
AuditJson summary_of(const json& discovered, double total, const json& model) {
  const json& source = member_or(discovered, "summary", Empty<json>::object);
  AuditJson summary = AuditJson::object();
  summary["tools"] = source.value("tools", 0);
  summary["undeclared"] = source.value("undeclared", 0);
  summary["monthly_spend"] = source.value("monthly_spend", 0.0);
  summary["unused_seats_monthly"] = source.value("unused_seats_monthly", 0.0);
  summary["potential_monthly_saving"] = round_cents(total);
  // Yearly is rounded from the unrounded total, not from twelve times the rounded monthly figure.
  summary["potential_yearly_saving"] = round_cents(total * 12);
  summary["counted"] =
      "each tool once, under its strongest action: cancelled, else dropped in a consolidation, else its unused seats";
  const bool modelled = model.is_object() && !model.empty();
  summary["basis"] = modelled ? "discover (sign-ins, expenses, egress, seats) and model (code and recordings)"
                              : "discover (sign-ins, expenses, egress, seats)";
  return summary;
}

// declared defaults to true, so only tools that explicitly say declared false are listed.
AuditJson undeclared_of(const json& tools) {
  AuditJson vendors = AuditJson::array();
  for (const json& tool : tools) {
    if (!tool.value("declared", true)) vendors.push_back(member(tool, "vendor").get<std::string>());
  }
  return vendors;
}

}  // namespace

AuditJson build_audit(const AuditInputs& inputs) {
  const json& discovered = inputs.discovered;
  const json& tools = member_or(discovered, "tools", Empty<json>::array);
  const std::string currency = discovered.value("currency", std::string());
  const json& as_of = member(discovered, "as_of");  // null when absent
  // With no as_of, date_to_day gets empty text and returns -1. renewals treats that as having no
  // as-of date and lists every renewal.
  const int as_of_day = date_to_day(as_of.is_null() ? std::string() : as_of.get<std::string>());

  // Computed cancel, consolidate, right-size, so that each tool is counted
  // under its strongest action; written with the easiest stage first.
  plan::Tables tables;
  // Call order matters: consolidate skips the tools that cancel put in action_of, and right_size
  // skips those as well as the tools that consolidate kept.
  std::optional<AuditJson> cancel = plan::cancel_stage(tools, inputs.model, tables);
  std::optional<AuditJson> consolidate = plan::consolidate_stage(tools, tables);
  std::optional<AuditJson> right_size = plan::right_size_stage(tools, tables);
  AuditJson stages = AuditJson::array();
  // Output order differs from call order: right-size, then cancel, then consolidate. Each optional
  // is moved out here and not read again.
  for (std::optional<AuditJson>* stage : {&right_size, &cancel, &consolidate}) {
    if (stage->has_value()) stages.push_back(std::move(**stage));
  }
  // Retire has a null monthly_saving, so stages_total leaves it out of the total.
  if (std::optional<AuditJson> retire = plan::retire_stage(inputs.model)) stages.push_back(std::move(*retire));
  AuditJson overlap = plan::overlap(inputs.model);
  const double total = plan::stages_total(stages);
  AuditJson renewals = plan::renewals(tools, as_of_day, inputs.renewal_window_days);

  AuditJson document = AuditJson::object();
  document["title"] = title_of(inputs.name);
  document["as_of"] = plan::copy_of(as_of);
  document["currency"] = currency;
  document["summary"] = summary_of(discovered, total, inputs.model);
  document["tools"] = plan::copy_of(tools);
  document["undeclared"] = undeclared_of(tools);
  document["renewals"] = std::move(renewals);
  document["overlap"] = std::move(overlap);
  plan::add_model_copies(document, inputs.model, inputs.ledger);
  document["stages"] = std::move(stages);
  document["unknown"] = plan::copy_of(member_or(discovered, "unknown", Empty<json>::array));

  // Runs after every stage so that the tables it reads are complete.
  plan::DecisionSet decided = plan::decide(tools, tables, total);
  document["decisions"] = std::move(decided.decisions);
  document["if_you_build"] = std::move(decided.if_you_build);
  document["workflows"] = plan::workflows(inputs.model);
  // logs are written only when they are a non-empty object.
  if (inputs.logs.is_object() && !inputs.logs.empty()) document["logs"] = plan::reparsed(inputs.logs);
  return document;
}

}  // namespace trelm
