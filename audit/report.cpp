/*
 * Renders the person's Markdown report from one audit document. report_values first walks the
 * tools once, gathering the currency, whether any tool has a numeric monthly cost or was declared,
 * each vendor's renewal and the build plan. Every section writer then appends to the same string
 * from those values and the document. render_report calls the writers in a fixed order, and most
 * of them write nothing when their part of the document is empty. ReportValues holds pointers into
 * the document, so it is only valid while that document lives, as it does inside render_report.
 */
#include <map>
#include <string>
#include <vector>

#include "audit/decision_kinds.hpp"
#include "audit/render.hpp"
#include "audit/report_files.hpp"
#include "audit/stage_names.hpp"
#include "audit/text_helpers.hpp"

namespace trelm {

namespace {

// Worked out before anything is written, so that each section reads them the same way.
struct ReportValues {
  // text_or_empty gives "" when the document has no "currency", and format_money then prints bare
  // numbers.
  std::string currency;
  // Set once any tool's cost is an object with a numeric "monthly". While false, the summary asks
  // for a statement instead of quoting figures.
  bool has_costs = false;
  // Set once any tool has "declared" true. The undeclared section is written only then.
  bool any_declared = false;
  std::map<std::string, const AuditJson*> renewal_of;  // vendor to its cost's "next_renewal", null included
  const AuditJson* plan = nullptr;                     // "if_you_build", null when the document has none
};

// A tool whose cost lacks "next_renewal" gets no renewal entry. A null renewal still gets an
// entry, pointing at that null. Entries are keyed by vendor text, so a later tool with the same
// vendor replaces the earlier pointer.
ReportValues report_values(const AuditJson& audit) {
  ReportValues values;
  values.currency = text_or_empty(audit, "currency");
  for (const AuditJson& tool : member(audit, "tools")) {
    // value() first: a tool that is not an object fails with its error.
    if (tool.value("declared", false)) values.any_declared = true;
    const AuditJson& cost = member(tool, "cost");
    if (cost.is_object() && member(cost, "monthly").is_number()) values.has_costs = true;
    // contains is false for a cost that is not an object, so only object costs can add a renewal.
    if (cost.contains("next_renewal")) values.renewal_of[text_of(member(tool, "vendor"))] = &cost["next_renewal"];
  }
  // Kept as a pointer into the document. plan_builds_something checks its kind before anything
  // reads it.
  values.plan = &member(audit, "if_you_build");
  return values;
}

// True only for an object plan whose "tools" is non-empty. Both the summary's build clause and the
// build section depend on it.
bool plan_builds_something(const ReportValues& values) {
  return values.plan->is_object() && non_empty(member(*values.plan, "tools"));
}

// The singular is used only for a count equal to 1, so 0 or 2 read "tools". Without costs it
// writes a sentence asking for a statement and stops, so no money figure appears.
void write_summary_sentence(std::string& out, const AuditJson& audit, const ReportValues& values) {
  const AuditJson& summary = member(audit, "summary");
  const AuditJson& tools = member(summary, "tools");
  std::string tool_word = (tools.is_number() && tools.get<double>() == 1.0) ? " tool" : " tools";
  if (!values.has_costs) {
    out += "**Trelm found " + count_text(tools) + tool_word +
           ", but no costs: add a card or bank statement to see what they cost and what you'd save.**\n\n";
    return;
  }
  const std::string& currency = values.currency;
  out += "**You pay about " + money_or_dash(member(summary, "monthly_spend"), currency) + " a month for " +
         count_text(tools) + tool_word + ". You could save " +
         money_or_dash(member(summary, "potential_monthly_saving"), currency) + " a month (" +
         money_or_dash(member(summary, "potential_yearly_saving"), currency) + " a year) without building anything";
  if (plan_builds_something(values)) {
    out += ", and " + money_or_dash(member(*values.plan, "total_with_stages_monthly"), currency) +
           " a month in all if you build your own software for the rest";
  }
  out += ".**\n\n";
}

// Maps the decision kind to a verb, and an unknown kind reads "Decide what it's for". Any "also"
// member, whatever its value, adds the seats clause: a keep decision with "also" reads "Keep it,
// with fewer seats".
std::string action_cell(const AuditJson& decision) {
  std::string kind = text_of(member(decision, "decision"));
  std::string action;
  if (kind == kBuildDecision) {
    action = "Replace with your own software";
  } else if (kind == kKeepDecision) {
    action = "Keep it";
  } else if (kind == kCancelDecision) {
    action = "Cancel it";
  } else if (kind == kConsolidateDecision) {
    action = "Move to " + text_or_empty(decision, "into");
  } else {
    action = "Decide what it's for";
  }
  if (decision.contains("also")) action += ", with fewer seats";
  return action;
}

void write_decisions(std::string& out, const AuditJson& audit, const ReportValues& values) {
  // contains is checked first because the const [] read is only defined for a key that exists.
  if (!audit.contains("decisions") || !non_empty(audit["decisions"])) return;
  out += "## What to do with each tool\n\n| Tool | What to do | Why | Monthly |\n|---|---|---|---|\n";
  for (const AuditJson& decision : audit["decisions"]) {
    std::string tool = text_of(member(decision, "tool"));
    std::string action = action_cell(decision);
    std::string why = text_or_empty(decision, "why");
    out += table_row({tool, action, why, money_or_dash(member(decision, "monthly"), values.currency)});
  }
  out += "\n";
}

// Used seats are paid minus unused: "of" 10 and "unused_seats" 3 read "you pay for 10 seats and 7
// are used. Drop 3 by …". A "by" that is not a text reads "the next renewal".
std::string right_size_line(const AuditJson& item, const ReportValues& values) {
  std::string tool = text_of(member(item, "tool"));
  const SeatCounts seats = seat_counts(item);
  return "- **" + tool + ":** you pay for " + std::to_string(seats.paid) + " seats and " +
         std::to_string(seats.paid - seats.unused) + " are used. Drop " + std::to_string(seats.unused) + " by " +
         readable_date(member(item, "by")) + " to save " + money_or_dash(member(item, "monthly"), values.currency) +
         " a month.\n";
}

// The renewal is matched by the item's tool name against the vendor names gathered in
// report_values. Without a match the line ends "then cancel."; with a null renewal it ends "cancel
// before the next renewal."
std::string cancel_line(const AuditJson& item, const ReportValues& values) {
  std::string tool = text_of(member(item, "tool"));
  std::string line = "- **" + tool + "** (" + money_or_dash(member(item, "monthly"), values.currency) +
                     " a month): " + text_or_empty(item, "why") + ". Export what you need from it, then cancel";
  auto renewal = values.renewal_of.find(tool);
  if (renewal != values.renewal_of.end()) line += " before " + readable_date(*renewal->second);
  return line + ".\n";
}

std::string consolidate_line(const AuditJson& item, const ReportValues& values) {
  std::string category = text_or_empty(item, "category");
  std::string keep = text_of(member(item, "keep"));
  std::string drop = join_names(texts_of(member(item, "drop")));
  return "- **" + category + ":** keep " + keep + " (the one used most), and move what's in " + drop +
         " into it. Saves " + money_or_dash(member(item, "monthly"), values.currency) + " a month.\n";
}

// Takes the unused values only so that it fits StageWording's line pointer.
std::string retire_line(const AuditJson& item, const ReportValues& /*values*/) {
  std::string component = text_of(member(item, "component"));
  return "- **" + component + ":** " + text_or_empty(item, "reason") + ".\n";
}

// How the report words each of the plan's own stages: a heading and a line per item.
struct StageWording {
  // Compared with the document's stage name by its text, not by pointer.
  const char* stage;
  const char* title;
  std::string (*item_line)(const AuditJson& item, const ReportValues& values);
};

// This order does not set the printed order, because write_stages follows the document's "stages"
// array.
const StageWording kStageWordings[] = {
    {kRightSizeStage, "Pay for fewer seats", right_size_line},
    {kCancelStage, "Cancel what you don't use", cancel_line},
    {kConsolidateStage, "Use one tool per job", consolidate_line},
    {kRetireStage, "Retire scripts and automations that could go", retire_line},
};

// Null for a stage of another kind: it keeps its name and its items as JSON.
const StageWording* wording_of(const std::string& stage) {
  // A linear search over the four entries, where the first equal name wins.
  for (const StageWording& wording : kStageWordings) {
    if (stage == wording.stage) return &wording;
  }
  return nullptr;
}

// Numbers the stages from 1 in document order. A stage with wording prints its title and one line
// per item. Any other stage prints its own name and each item as compact JSON.
void write_stages(std::string& out, const AuditJson& audit, const ReportValues& values) {
  const AuditJson& stages = member(audit, "stages");
  if (!non_empty(stages)) return;
  out += "## Start with these, cheapest first\n\n";
  int number = 0;
  for (const AuditJson& stage : stages) {
    ++number;
    std::string name = text_of(member(stage, "stage"));
    const StageWording* wording = wording_of(name);
    const AuditJson& saving = member(stage, "monthly_saving");
    out += "### " + std::to_string(number) + ". " + (wording != nullptr ? wording->title : name);
    if (saving.is_number()) out += ": saves " + money_or_dash(saving, values.currency) + " a month";
    out += "\n\n";
    for (const AuditJson& item : member(stage, "items")) {
      out += wording != nullptr ? wording->item_line(item, values) : "- " + item.dump() + "\n";
    }
    // The "saves" text is printed only when "monthly_saving" is not a number, and text_of fails if
    // it is not a text.
    if (stage.contains("saves") && !saving.is_number()) out += "\nThis saves " + text_of(stage["saves"]) + ".\n";
    out += "\n";
  }
}

// The brief is named through kBriefFile, so the report's pointer matches the file written under
// that name.
void write_build_offer(std::string& out, const ReportValues& values) {
  if (!plan_builds_something(values)) return;
  const AuditJson& plan = *values.plan;
  out += "## Build your own software (optional)\n\n";
  out += "Your own software could do the job of " + join_names(texts_of(member(plan, "tools"))) + ": " +
         money_or_dash(member(plan, "monthly_saving"), values.currency) + " a month (" +
         money_or_dash(member(plan, "yearly_saving"), values.currency) +
         " a year) you'd no longer pay, before your own hosting and upkeep. ";
  out += "Give **the brief for your AI** (`";
  out += kBriefFile;
  out +=
      "`) and **the applications log** to your AI coding assistant and ask it to follow the brief. Run the new "
      "software alongside the old for a few weeks before you cancel anything.\n\n";
}

void write_renewals(std::string& out, const AuditJson& audit, const ReportValues& values) {
  const AuditJson& renewals = member(audit, "renewals");
  if (!non_empty(renewals)) return;
  out += "## Renewals coming\n\n| Tool | Renews | How often | Monthly |\n|---|---|---|---|\n";
  for (const AuditJson& renewal : renewals) {
    std::string tool = text_of(member(renewal, "tool"));
    std::string renews = readable_date(member(renewal, "renews"));
    std::string cadence = text_of(member(renewal, "cadence"));
    out += table_row({tool, renews, cadence, money_or_dash(member(renewal, "monthly"), values.currency)});
  }
  out += "\n";
}

void write_overlap(std::string& out, const AuditJson& audit) {
  const AuditJson& overlap = member(audit, "overlap");
  if (!non_empty(overlap)) return;
  out += "## Work done more than once\n\n";
  for (const AuditJson& work : overlap) {
    std::string capability = text_of(member(work, "capability"));
    std::string case_text = text_of(member(work, "case"));
    out += "- **" + capability + "** (" + case_text + "): done by " + join_names(texts_of(member(work, "done_by"))) +
           ".\n";
  }
  out += "\n";
}

void write_undeclared(std::string& out, const AuditJson& audit, const ReportValues& values) {
  const AuditJson& undeclared = member(audit, "undeclared");
  // Skipped unless at least one tool was declared, whatever the undeclared list holds.
  if (!values.any_declared || !non_empty(undeclared)) return;
  out += "## Tools nobody declared\n\n";
  for (const AuditJson& vendor : undeclared) out += "- " + text_of(vendor) + "\n";
  out += "\n";
}

// Each cell starts as a dash and is filled only when its member exists. Users read "seen (active)"
// and seats read "unused of paid", e.g. "2 of 10". A missing "seen_in" gives an empty cell,
// because join_names of no names is empty.
std::string tool_row(const AuditJson& tool, const ReportValues& values) {
  std::string vendor = text_of(member(tool, "vendor"));
  std::string monthly = kDash;
  std::string cadence = kDash;
  if (tool.contains("cost")) {
    const AuditJson& cost = tool["cost"];
    monthly = money_or_dash(member(cost, "monthly"), values.currency);
    if (cost.contains("cadence")) cadence = text_of(cost["cadence"]);
  }
  std::string users = kDash;
  if (tool.contains("users")) {
    const AuditJson& seen = tool["users"];
    users = count_text(member(seen, "seen")) + " (" + count_text(member(seen, "active")) + ")";
  }
  std::string seats = kDash;
  if (tool.contains("seats")) {
    const AuditJson& paid = tool["seats"];
    seats = count_text(member(paid, "unused")) + " of " + count_text(member(paid, "paid"));
  }
  std::string seen_in = join_names(texts_of(member_or(tool, "seen_in", Empty<AuditJson>::array)));
  return table_row({vendor, monthly, cadence, users, seats, seen_in});
}

// The header is written even when there are no tools, so this section always appears.
void write_tool_details(std::string& out, const AuditJson& audit, const ReportValues& values) {
  out +=
      "## Every tool, in detail\n\n| Tool | Monthly | How often billed | People using it (active) | Unused seats | "
      "Seen in |\n|---|---|---|---|---|---|\n";
  for (const AuditJson& tool : member(audit, "tools")) out += tool_row(tool, values);
}

}  // namespace

// The call order is the section order. The limits paragraph is fixed text placed just before the
// tool details.
std::string render_report(const AuditJson& audit) {
  ReportValues values = report_values(audit);
  std::string out = "# " + text_of(member(audit, "title")) + "\n\n";
  const AuditJson& as_of = member(audit, "as_of");
  if (as_of.is_string()) out += "As of " + readable_date(as_of) + ".\n\n";
  write_summary_sentence(out, audit, values);
  write_decisions(out, audit, values);
  write_stages(out, audit, values);
  write_build_offer(out, values);
  write_renewals(out, audit, values);
  write_overlap(out, audit);
  write_undeclared(out, audit, values);
  out += "## What this audit can't see\n\n";
  out +=
      "Trelm saw what it was given, over a window of time. Tools you use rarely or pay for from another card, "
      "work that comes once a season or once a year, and work kept outside any tool won't be here. Tell your AI "
      "about them before it plans anything: the brief asks it to.\n\n";
  write_tool_details(out, audit, values);
  // The basis is read with text_of, so a basis that is not a text fails the whole render.
  out += "\nBased on: " + text_of(member(member(audit, "summary"), "basis")) +
         ". Every figure comes from what Trelm was given; nothing is estimated.\n";
  return out;
}

}  // namespace trelm
