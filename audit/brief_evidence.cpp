// The brief's sections on what the audit saw and what it could not: 8. the
// activity logs and the measured workflows, 9. the needs no record showed and
// the questions to start from.
#include <string>

#include "audit/brief_sections.hpp"
#include "audit/text_helpers.hpp"

namespace trelm {

namespace {

// Placed, with its spaces, between consecutive workflow steps and between the from and to of
// transitions and value flows.
const char* const arrow = " \xE2\x86\x92 ";

// The first non-empty "users"."active_means" among the decisions, in order.
std::string first_active_means(const AuditJson& audit) {
  for (const AuditJson& decision : member(audit, "decisions")) {
    // contains() is false for anything but an object.
    if (!decision.contains("users") || !decision["users"].contains("active_means")) continue;
    // The const operator[] here is reached only after both contains checks, so each key it reads
    // is known to exist.
    std::string means = text_of(decision["users"]["active_means"]);
    if (!means.empty()) return means;
  }
  return "";
}

// Each log the brief may come with, by its key, and what it holds.
struct LogText {
  const char* key;
  const char* holds;
};
// The brief lists the logs in this order, apps before calls, whatever order the audit's "logs"
// object has.
const LogText kLogs[] = {
    {"apps",
     "**the high-level log**, which application was used, when, and for how long. Columns: `app`, "
     "`source` (`recordings`: a session of calls, a gap of more than 30 minutes starting a new one; "
     "`sign-ins`: a sign-in, its duration unknown), `who` (the client that made the calls, or \"person N\" "
     "from the sign-ins: people are never named), `start`, `end`, `duration_s`, `events` (calls in the "
     "session). Use it for when and how long each tool is used: the busy days, the tools opened every day and "
     "those opened once a month, and which tools are used together in one sitting (they belong on the same "
     "screen of the new app)."},
    {"calls",
     "**the low-level log**, every call to every tool. Columns: `at`, `app`, `client`, `method`, "
     "`operation` (the path with ids templated as `{}`, so no record's id or value is in it), `status`, "
     "`duration_ms`, `process` (the program that made the call, when the kernel observer saw it). Use it for "
     "exactly which operations of each tool are used, how often, in what order, and how slow they are: every "
     "operation in it that the new app takes over must exist in the new app, and an operation never called is "
     "a feature the person doesn't need rebuilt."},
};

// The heading and the two-logs paragraph are written even when logs is not an object; only the
// per-log bullets depend on it.
void write_logs(std::string& out, const AuditJson& logs) {
  out += "### The activity logs (attached, not printed here)\n\n";
  out +=
      "Two timestamped logs come with this brief, as CSV files beside it. Read both before planning: the summary "
      "below only counts what they show event by event. Times are UTC (ISO 8601).\n\n";
  if (!logs.is_object()) return;
  for (const auto& [key, holds] : kLogs) {
    // Keys other than the two in kLogs are ignored, and a missing one simply has no bullet.
    if (!logs.contains(key)) continue;
    const AuditJson& log = logs[key];
    // Each bullet joins the log's file name, its row count as count_text gives it, and the fixed
    // description from kLogs.
    out +=
        "- **`" + text_of(member(log, "file")) + "`** (" + count_text(member(log, "rows")) + " rows): " + holds + "\n";
  }
  out += "\n";
}

void write_workflow(std::string& out, const AuditJson& workflow) {
  // The heading joins the workflow's "case" name and its count of cases seen.
  out += "### " + text_of(member(workflow, "case")) + " (" + count_text(member(workflow, "cases")) + " cases seen)\n\n";
  // Only the presence of "variants" is checked, so an empty variants array still writes its intro
  // line with no bullets under it.
  if (workflow.contains("variants")) {
    out += "The ways a case went, most common first (the app must support each):\n\n";
    for (const AuditJson& variant : workflow["variants"]) {
      // Each variant's steps are joined with the separator above. Example: steps ["quote",
      // "invoice", "paid"] with 3 cases gives "3 case(s): quote", then the separator, "invoice",
      // the separator, "paid".
      out += "- " + count_text(member(variant, "cases")) + " case(s): " + join_values(member(variant, "steps"), arrow) +
             "\n";
    }
  }
  // Transitions and value flows, unlike variants, need a non-empty value before their heading is
  // written.
  if (workflow.contains("transitions") && non_empty(workflow["transitions"])) {
    out += "\nTime between steps (median):\n\n";
    for (const AuditJson& step : workflow["transitions"]) {
      std::string from = text_of(member(step, "from"));
      std::string to = text_of(member(step, "to"));
      // The median is printed as count_text gives it, followed by " s", with no unit conversion.
      out += "- " + from + arrow + to + ": " + count_text(member(step, "median_seconds")) + " s over " +
             count_text(member(step, "cases")) + " case(s)\n";
    }
  }
  if (workflow.contains("value_flows") && non_empty(workflow["value_flows"])) {
    out += "\nValues carried from one record into another (keep these links):\n\n";
    for (const AuditJson& flow : workflow["value_flows"]) {
      std::string from = text_of(member(flow, "from"));
      std::string to = text_of(member(flow, "to"));
      out += "- " + from + arrow + to + " (" + count_text(member(flow, "cases")) + " case(s))\n";
    }
  }
  // The closing blank line separates this workflow's block from the next heading.
  out += "\n";
}

}  // namespace

void write_brief_work_seen(std::string& out, const AuditJson& audit) {
  out += "## 8. The work Trelm saw\n\n";
  // Whether logs exist decides which of the two openings the no-workflow note uses below.
  bool has_logs = audit.contains("logs");
  if (has_logs) write_logs(out, audit["logs"]);
  const AuditJson& workflows = member(audit, "workflows");
  if (!non_empty(workflows)) {
    // Both openings end in "ask", so the shared text that follows finishes either sentence.
    out += has_logs ? "No workflow model was given, so the cases aren't summarised here: the activity logs above "
                      "hold the activity itself. Still, ask"
                    : "No recordings of the person's work were given, so no workflows were measured: ask";
    out +=
        " the person to walk you through a normal week in each tool before building its area, and write each "
        "step down as a checklist the app must support.\n\n";
  }
  // With no workflows this loop writes nothing, and only the note above stands for them.
  for (const AuditJson& workflow : workflows) write_workflow(out, workflow);
}

void write_brief_unseen(std::string& out, const AuditJson& audit, const BriefValues& values) {
  // The audit is searched once; the clause appears only when some decision defines an active user.
  std::string active_means = first_active_means(audit);
  out += "## 9. Before planning ends: what this audit couldn't see\n\n";
  out += "The needs in this brief are **not the limit** of what the person needs. Trelm saw their tools through ";
  out += active_means.empty() ? "the records it was given"
                              : "the records it was given (a person counted active if they " + active_means + ")";
  out +=
      ": charges, sign-ins and, where given, recordings of their work. Whatever fell outside that is missing "
      "here, and an application built only from this brief would miss it too. Before the planning phase is over, "
      "make sure you know all of the person's needs. Work through each point below with them, and add what you "
      "learn to the plan.\n\n";
  out +=
      "1. **Tools they use that Trelm never saw.** Anything paid from another card or account, used for free, "
      "installed but signed into without the company's sign-in, or simply not used during the window. Ask them "
      "to list every tool they open in a normal month, and compare it with section 3. Don't assume section 3 is "
      "complete.\n";
  out +=
      "2. **Seasonal and cyclical work** that didn't happen inside the window: year-end accounts and tax filings, "
      "quarterly reports, annual renewals and contracts, payroll runs, a yearly event or sales season, audits, "
      "insurance. Walk through the person's year month by month and ask what they do that they haven't done "
      "lately. Each one is a need, and some bring a tool or a workflow of their own.\n";
  out +=
      "3. **Work done outside any tool:** spreadsheets on their own computer, email threads used as a to-do "
      "list, paper, notes on a phone. These are often the real system. Ask where each piece of work actually "
      "lives.\n";
  out +=
      "4. **Tools that are used but should go anyway.** A tool can be busy and still be the wrong tool: copying "
      "the same data between two places by hand, a workaround that takes longer than the work, paying for a "
      "large plan to use one feature. Point out each one you find, with what it costs them in time or money and "
      "what would replace it, and **let the person judge**. Phasing out a tool they rely on is their decision, "
      "never yours.\n";
  out +=
      "5. **Other people.** A contractor, an accountant or a client who logs in to one of these tools needs a "
      "way to keep working; that may keep a tool, or add access to the new app.\n";
  out +=
      "6. **Rules they must follow:** records they must keep for a number of years, data about their clients "
      "they must protect, anything their industry requires. These shape what the app stores and for how "
      "long.\n\n";

  out += "### Questions to start with\n\n";
  // One question per tool whose decision is the decide kind, in the audit's order.
  for (const AuditJson* decision : values.decide) {
    out += "- What is **" + text_of(member(*decision, "tool")) +
           "** for, and should the app take over its job, connect to it, or drop it?\n";
  }
  for (const AuditJson& unknown : member(audit, "unknown")) {
    // A text entry is printed as it is; anything else is printed as JSON, so 42 gives "42" and an
    // object gives its dump with braces and quotes.
    out += "- A charge or sign-in Trelm couldn't name: " + (unknown.is_string() ? text_of(unknown) : unknown.dump()) +
           ". What is it?\n";
  }
  // The three closing questions are fixed and follow the per-tool and unknown-charge questions
  // whatever the audit holds.
  out +=
      "- Is anyone else using these tools with them (a contractor, an accountant)? They'll need access to the new "
      "app or to stay on a kept tool.\n";
  out +=
      "- Where should the app run: on their own computer (one person, simplest), or on a small server or hosting "
      "account they own (if they need it from their phone or with others)?\n";
  out +=
      "- Which work happens rarely but matters (year-end, a yearly renewal, a tax filing)? Make sure the app "
      "handles it before cutover.\n\n";
}

}  // namespace trelm
