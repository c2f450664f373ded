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

BriefValues brief_values(const AuditJson& audit) {
  BriefValues values;
  values.currency = text_or_empty(audit, "currency");
  std::string title = text_of(member(audit, "title"));
  values.name = title.size() > name_offset ? title.substr(name_offset) : "the person";
  values.summary = &member(audit, "summary");
  values.plan = &member(audit, "if_you_build");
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

// "3 (2)": seen and active, each 0 when the users object lacks it.
std::string users_seen_active(const AuditJson& users, const char* between, const char* after) {
  return users.value("seen", AuditJson(0)).dump() + between + users.value("active", AuditJson(0)).dump() + after;
}

void write_header(std::string& out, const AuditJson& audit, const BriefValues& values) {
  out += "# Build your own software, save money\n\n";
  out += "*A brief from Trelm Audit";
  const AuditJson& as_of = member(audit, "as_of");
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
  std::string monthly = brief_amount(member(plan, "monthly_saving"), values);
  std::string yearly = number_or_unknown(member(plan, "yearly_saving"));
  std::string with_stages = brief_amount(member(plan, "total_with_stages_monthly"), values);
  std::string not_counted = text_of(member(plan, "not_counted"));
  out += "what's marked *build*, the subscriptions it replaces cost " + monthly + " a month (" + yearly +
         " a year); with the cancellations and consolidations already proposed, " + with_stages +
         " a month. Not counted: " + not_counted + ".\n\n";
  out +=
      "**Before you plan anything, read section 9.** This audit saw a window of the person's work, not all of "
      "it. The tools and needs listed here are where to start, not the limit of what the person needs.\n\n";
}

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

std::string decision_row(const AuditJson& decision) {
  std::string tool = text_of(member(decision, "tool"));
  std::string category = text_or_empty(decision, "category");
  std::string kind = text_of(member(decision, "decision"));
  kind += into_suffix(decision);
  std::string monthly = number_or_unknown(member(decision, "monthly"));
  std::string users = decision.contains("users") ? users_seen_active(decision["users"], " (", ")") : kDash;
  std::string seen_in = join_values(member_or(decision, "seen_in", Empty<AuditJson>::array), ", ");
  std::string why = text_or_empty(decision, "why");
  return table_row({tool, category, kind, monthly, users, seen_in, why});
}

void write_every_tool(std::string& out, const AuditJson& audit, const BriefValues& values) {
  out += "## 3. Every tool, and what to do with it\n\n";
  out += "| Tool | Category | Decision | Monthly (" + values.currency +
         ") | Users seen (active) | Seen in | Why |\n|---|---|---|---|---|---|---|\n";
  for (const AuditJson& decision : member(audit, "decisions")) out += decision_row(decision);
  out +=
      "\nDecisions: **build** (section 5 replaces it), **keep** (section 4 connects it), **cancel** and "
      "**consolidate** (section 6; nothing to build), **decide** (ask the person what it's for; section 9).\n\n";
}

void write_kept(std::string& out, const BriefValues& values) {
  out += "## 4. What to keep, and how to connect it\n\n";
  if (values.keep.empty()) {
    out += "Nothing is kept.\n\n";
    return;
  }
  for (const AuditJson* kept : values.keep) {
    const AuditJson& decision = *kept;
    std::string tool = text_of(member(decision, "tool"));
    out += "### " + tool + " (" + text_or_empty(decision, "category") + ")\n\n";
    out += "- **Why it's kept:** " + text_or_empty(decision, "why") + ".\n";
    const AuditJson& detail = member(decision, "detail");
    if (detail.contains("integrate")) {
      out += "- **How to connect it:** " + text_of(detail["integrate"]) + "\n";
    }
    if (decision.contains("also")) out += "- **Also:** " + text_of(decision["also"]) + " (section 6).\n";
    out += "\n";
  }
}

void write_application_shape(std::string& out) {
  out += "## 5. What to build\n\n";
  out += "### 5.1 The application's shape: one app, a layered hierarchy\n\n";
  out +=
      "Combine every job below into **one application** with one sign-in, one search and one database. Keep the "
      "interface plain and consistent: standard components, no custom design system. Organise it in layers, "
      "each a step down from the one above:\n\n";
  out +=
      "1. **Home:** today across everything: what's due, what's new since last time (submissions, bookings, "
      "tickets, deals moved), anything waiting on the person, and links out to the kept tools. One search box "
      "that finds any record.\n";
  out +=
      "2. **Areas:** one per job the app takes over (for example Customers, Projects, Forms, Bookings, Support, "
      "Notes). Each area's landing page shows its few most useful numbers and its most recent records.\n";
  out +=
      "3. **Lists:** each kind of record as a table, with filters, sorting, saved views and a board view where "
      "records move through stages.\n";
  out +=
      "4. **Records:** one record's fields, the records related to it (a contact's deals and tickets), and a "
      "timeline of everything that happened to it, including what the kept tools reported (a payment, a "
      "signature).\n";
  out +=
      "5. **Actions:** forms to create and edit, and the workflow steps (move a deal, reply to a ticket, send "
      "for signature).\n\n";
  out += "Navigation is the same on every page: Home, the areas, search. Every list and record has an export.\n\n";
}

void write_detail_list(std::string& out, const AuditJson& detail, const char* key, const char* heading) {
  if (!detail.contains(key)) return;
  out += heading;
  for (const AuditJson& entry : detail[key]) out += "  - " + text_of(entry) + "\n";
}

void write_replacement(std::string& out, const AuditJson& decision, int number, const BriefValues& values) {
  std::string tool = text_of(member(decision, "tool"));
  out +=
      "### 5." + std::to_string(number) + " Replacing " + tool + " (" + text_or_empty(decision, "category") + ")\n\n";
  out += "- **Its job today:** " + text_or_empty(decision, "why") + ".\n";
  out += "- **Evidence of use:** ";
  if (decision.contains("users")) {
    out += users_seen_active(decision["users"], " user(s) seen, ", " active in the window");
  } else {
    out += "no sign-in data";
  }
  out += "; seen in " + join_values(member_or(decision, "seen_in", Empty<AuditJson>::array), ", ") + "; " +
         brief_amount(member(decision, "monthly"), values) + " a month.\n";
  const AuditJson& detail = member(decision, "detail");
  if (detail.is_object() && !detail.empty()) {
    write_detail_list(out, detail, "records", "- **Records to model:**\n");
    write_detail_list(out, detail, "must_do", "- **It must:**\n");
    write_detail_list(out, detail, "accept", "- **Accepted when:**\n");
  }
  out += "- **Moving the data:** export everything from " + tool +
         " (its export in settings, or its API), import it, and show the person the counts on both sides before "
         "anything else.\n";
  const AuditJson& cost = member(decision, "cost");
  if (cost.contains("next_renewal") && cost["next_renewal"].is_string()) {
    out += "- **Deadline:** it renews on " + text_of(cost["next_renewal"]) +
           "; the new app should be running alongside it well before, so the person can cancel in time.\n";
  }
  out += "\n";
}

void write_what_to_build(std::string& out, const BriefValues& values) {
  write_application_shape(out);
  if (values.build.empty()) {
    out += "No tool is marked *build*: nothing to replace with your own software yet.\n\n";
    return;
  }
  int number = 1;  // 5.1 is the shape above
  for (const AuditJson* decision : values.build) write_replacement(out, *decision, ++number, values);
}

}  // namespace

std::string brief_amount(const AuditJson& value, const BriefValues& values) {
  return number_or_unknown(value) + " " + values.currency;
}

std::string into_suffix(const AuditJson& decision) {
  return decision.contains("into") ? " into " + text_or_empty(decision, "into") : std::string();
}

std::string render_brief(const AuditJson& audit) {
  BriefValues values = brief_values(audit);
  std::string out;
  write_header(out, audit, values);
  write_role_and_goal(out, values);
  write_ground_rules(out);
  write_every_tool(out, audit, values);
  write_kept(out, values);
  write_what_to_build(out, values);
  write_brief_cancellations(out, audit, values);
  write_brief_milestones(out, audit);
  write_brief_work_seen(out, audit);
  write_brief_unseen(out, audit, values);
  write_brief_decision_set(out, audit);
  return out;
}

}  // namespace trelm
