// The brief's frame: the values every section shares, the header, the
// assignment (1. the role and the goal, 2. the ground rules, 7. the
// milestones) and 10. the decision set as data, and render_brief, which
// writes the sections in their order. The sections on each tool are in
// brief_tools.cpp, those on what the audit saw in brief_evidence.cpp.
#include <string>
#include <vector>

#include "audit/brief_sections.hpp"
#include "audit/decision_kinds.hpp"
#include "audit/render.hpp"
#include "audit/text_helpers.hpp"

namespace trelm {

namespace {

// "Trelm Audit: " is 13 bytes; whatever follows it is the person's name.
constexpr std::size_t name_offset = 13;

// Reads the values the sections share once. The summary, the plan and the decision lists are
// pointers to what member returns, so the audit must outlive the returned values.
BriefValues brief_values(const AuditJson& audit) {
  BriefValues values;
  values.currency = text_or_empty(audit, "currency");
  std::string title = text_of(member(audit, "title"));
  // Skips the first 13 bytes without checking what they are. A title of 13 bytes or fewer (for
  // example the bare "Trelm Audit: " prefix) gives "the person".
  values.name = title.size() > name_offset ? title.substr(name_offset) : "the person";
  values.summary = &member(audit, "summary");
  values.plan = &member(audit, "if_you_build");
  // Each decision lands in exactly one list by its "decision" text, and each list keeps the
  // audit's order; an unrecognised or missing kind goes to other.
  for (const AuditJson& decision : member(audit, "decisions")) {
    std::string kind = text_of(member(decision, "decision"));
    if (kind == kBuildDecision) {
      values.build.push_back(&decision);
    } else if (kind == kKeepDecision) {
      values.keep.push_back(&decision);
    } else if (kind == kDecideDecision) {
      values.decide.push_back(&decision);
    } else {
      values.other.push_back(&decision);
    }
  }
  return values;
}

void write_header(std::string& out, const AuditJson& audit, const BriefValues& values) {
  out += "# Build your own software, save money\n\n";
  out += "*A brief from Trelm Audit";
  const AuditJson& as_of = member(audit, "as_of");
  // The date appears only when "as_of" is text; any other value leaves the clause out.
  if (as_of.is_string()) out += ", as of " + text_of(as_of);
  out += ", for " + values.name +
         ". Give this whole document to your AI coding assistant. It is written for the assistant: precise, "
         "complete, and longer than a person would want to read. Your own summary is the other report (`trelm "
         "audit-report -f md`).*\n\n";
}

void write_role_and_goal(std::string& out, const BriefValues& values) {
  const AuditJson& summary = *values.summary;
  const AuditJson& plan = *values.plan;
  out += "## 1. Your role and the goal\n\n";
  // The tool count is printed with dump, so it appears exactly as the JSON holds it, number or
  // otherwise.
  out += "You are building **one application** for " + values.name +
         ", who works alone or in a very small team. Today they pay for " + member(summary, "tools").dump() +
         " software tools, " + brief_amount(member(summary, "monthly_spend"), values) +
         " a month in all. Trelm measured which of them are used, ";
  out +=
      "which do the same job twice, and which only hold records and run a workflow that ordinary software can "
      "hold. Your job:\n\n";
  out +=
      "1. **Build** the application described in section 5, so that it does the jobs of the tools marked *build* "
      "(section 3).\n";
  out +=
      "2. **Connect** it to the tools marked *keep* (section 4), through their official APIs, webhooks or "
      "exports, never by imitating them.\n";
  out +=
      "3. **Help the person move** their data across and run old and new side by side, so they can cancel the "
      "replaced subscriptions themselves, before their renewal dates (section 7).\n\n";
  out +=
      "The measure of success: the person does every piece of work they do today, in fewer places, and pays "
      "less. If you build ";
  // Monthly figures get the currency through brief_amount; the yearly one is printed with
  // number_or_unknown alone.
  std::string monthly = brief_amount(member(plan, "monthly_saving"), values);
  std::string yearly = number_or_unknown(member(plan, "yearly_saving"));
  std::string with_stages = brief_amount(member(plan, "total_with_stages_monthly"), values);
  // text_of of the plan's "not_counted" is spliced in after "Not counted:", so the sentence ends
  // with whatever that text is.
  std::string not_counted = text_of(member(plan, "not_counted"));
  out += "what's marked *build*, the subscriptions it replaces cost " + monthly + " a month (" + yearly +
         " a year); with the cancellations and consolidations already proposed, " + with_stages +
         " a month. Not counted: " + not_counted + ".\n\n";
  out +=
      "**Before you plan anything, read section 9.** This audit saw a window of the person's work, not all of "
      "it. The tools and needs listed here are where to start, not the limit of what the person needs.\n\n";
}

// Fixed text: the rules do not depend on the audit, and their numbering is cited elsewhere in the
// brief.
void write_ground_rules(std::string& out) {
  out += "## 2. Ground rules (follow every one)\n\n";
  out +=
      "1. **Never replace a tool marked *keep*.** Payments, accounting, e-signatures and the like are kept "
      "because they carry regulation, legal standing or other people; visual and creative tools (design, images "
      "and video, presentations, IDEs, meetings) are kept because generated software can't do their work. "
      "Connect to them; don't rebuild them.\n";
  out +=
      "2. **Never cancel a subscription, delete data in an old tool, or send anything to the person's contacts "
      "on your own.** Propose it; the person does it.\n";
  out +=
      "3. **Data comes across complete.** Import from each old tool's own export (CSV or JSON) or its official "
      "API. A field you don't have a place for goes into a notes field on the record, never dropped. Show the "
      "person counts before and after.\n";
  out +=
      "4. **No lock-in, including to you.** Every table can be exported to CSV and JSON from the app at any "
      "time. Use a common, boring stack the person or another assistant can maintain: one relational database "
      "(SQLite for one person, Postgres if several), one web app, server-rendered pages or a small single-page "
      "front end.\n";
  out +=
      "5. **Secrets come from the environment** (API keys for the kept tools, the database password), never "
      "from the code or the repository. Keep a `.env.example` with the names only.\n";
  out +=
      "6. **Every change to a record is kept:** who, when, before and after. Deleting is archiving, unless the "
      "person asks for a real delete (for example, a contact's request to be forgotten).\n";
  out +=
      "7. **Personal data stays minimal:** only the fields the old tools held and the work needs. Don't add "
      "tracking or analytics.\n";
  out +=
      "8. **Don't invent numbers.** Every figure in this brief names its basis; if you need one it doesn't "
      "have, ask the person.\n";
  out +=
      "9. **The planning phase isn't over until you know every need the person has,** not only the ones in this "
      "brief. Section 9 says what the audit can't have seen and what to ask. When something here is unclear or "
      "wrong for the person, ask before building around it.\n\n";
}

// The six milestones are fixed; only the renewal list after them comes from the audit.
void write_milestones(std::string& out, const AuditJson& audit) {
  out += "## 7. Milestones, in order\n\n";
  out +=
      "1. **The data model and the imports.** Tables for every record in section 5, imports from each tool's "
      "export, the counts shown. Nothing else until the person agrees the data is all there.\n";
  out += "2. **Read-only views:** Home, the areas, lists and records, over the imported data.\n";
  out += "3. **Editing and the workflows:** create, edit, move through stages, the timeline, the change history.\n";
  out +=
      "4. **Connections to the kept tools** (section 4), each tested with the tool's test or sandbox mode where "
      "it has one.\n";
  out +=
      "5. **Side by side:** the person uses the new app for real work while the old tools stay on, for two to "
      "four weeks or one full cycle of their work (a month's invoicing, say). Anything the old tool did that the "
      "new app missed is fixed now.\n";
  out +=
      "6. **Cutover:** a last export and import of anything new, then the person cancels each replaced "
      "subscription before its renewal.\n\n";
  const AuditJson& renewals = member(audit, "renewals");
  // Without renewals, the section ends after the milestones with no renewal heading.
  if (!non_empty(renewals)) return;
  out += "Renewal dates to plan around:\n\n";
  for (const AuditJson& renewal : renewals) {
    std::string tool = text_of(member(renewal, "tool"));
    std::string renews = text_of(member(renewal, "renews"));
    // Each renewal gives one bullet: the tool, its renewal text and its cadence in brackets.
    out += "- " + tool + ": " + renews + " (" + text_of(member(renewal, "cadence")) + ")\n";
  }
  out += "\n";
}

void write_decision_set(std::string& out, const AuditJson& audit) {
  // AuditJson keeps insertion order, so the JSON block lists the keys in the order of the list
  // below, whatever order the audit has.
  AuditJson decision_set = AuditJson::object();
  for (const char* key :
       {"title", "as_of", "currency", "summary", "if_you_build", "decisions", "stages", "renewals", "workflows"}) {
    // A key the audit lacks still gets a member, set to whatever member returns for it, so the
    // block always has all nine keys.
    decision_set[key] = member(audit, key);
  }
  // dump(1) indents by one space per level, which keeps the block readable while short.
  out += "## 10. The decision set, as data\n\n```json\n" + decision_set.dump(1) + "\n```\n";
}

}  // namespace

// The amount text, one space, then the currency; with an empty currency the result ends in that
// space.
std::string brief_amount(const AuditJson& value, const BriefValues& values) {
  return number_or_unknown(value) + " " + values.currency;
}

// The calls follow the section numbers 1 to 10. The text refers forward to sections 3, 4, 5, 7 and
// 9 by number, so moving a call means changing those references too.
std::string render_brief(const AuditJson& audit) {
  BriefValues values = brief_values(audit);
  std::string out;
  write_header(out, audit, values);
  write_role_and_goal(out, values);
  write_ground_rules(out);
  write_brief_every_tool(out, audit, values);
  write_brief_kept(out, values);
  write_brief_what_to_build(out, values);
  write_brief_cancellations(out, audit, values);
  write_milestones(out, audit);
  write_brief_work_seen(out, audit);
  write_brief_unseen(out, audit, values);
  write_decision_set(out, audit);
  return out;
}

}  // namespace trelm
