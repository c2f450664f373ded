// The brief's sections on each tool and what to do with it: 3. every tool
// in one table, 4. the kept tools and how to connect them, 5. what to build in
// their place, 6. what to cancel or consolidate and the seats to drop.
#include <string>

#include "audit/brief_sections.hpp"
#include "audit/stage_names.hpp"
#include "audit/text_helpers.hpp"

namespace trelm {

namespace {

// "3 (2)": seen and active, each 0 when the users object lacks it.
std::string users_seen_active(const AuditJson& users, const char* between, const char* after) {
  // dump() writes each value as JSON text rather than going through text_of. The caller supplies
  // the separators: section 3 wraps the active count in parentheses, and section 5 spells out
  // "user(s) seen".
  return users.value("seen", AuditJson(0)).dump() + between + users.value("active", AuditJson(0)).dump() + after;
}

// " into K" for a decision that moves a tool into K, else "".
std::string into_suffix(const AuditJson& decision) {
  // Shared by the table cell and the section 6 line, so a consolidated tool reads "consolidate
  // into K" in both. With no into member, nothing is appended.
  return decision.contains("into") ? " into " + text_or_empty(decision, "into") : std::string();
}

// Builds one section 3 row. Its seven cells must stay in the order of the header written by
// write_brief_every_tool. A missing monthly shows as unknown and missing users as kDash, so every
// row keeps seven cells.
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

// Always written, even when no tool is marked build, because it holds the section 5 heading and
// subsection 5.1. The replacements therefore start at 5.2.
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

// Writes nothing, not even the heading, when detail lacks the key. Otherwise each entry of that
// list becomes an indented bullet under the heading.
void write_detail_list(std::string& out, const AuditJson& detail, const char* key, const char* heading) {
  if (!detail.contains(key)) return;
  out += heading;
  for (const AuditJson& entry : detail[key]) out += "  - " + text_of(entry) + "\n";
}

// Writes one subsection per build decision, numbered by the caller. The job line reuses the
// decision's why text. The cost goes through brief_amount, so a missing cost reads as unknown
// followed by the currency.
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
  // Detail lists are written only for an object with entries, and each list inside still appears
  // only when it is present.
  if (detail.is_object() && !detail.empty()) {
    write_detail_list(out, detail, "records", "- **Records to model:**\n");
    write_detail_list(out, detail, "must_do", "- **It must:**\n");
    write_detail_list(out, detail, "accept", "- **Accepted when:**\n");
  }
  out += "- **Moving the data:** export everything from " + tool +
         " (its export in settings, or its API), import it, and show the person the counts on both sides before "
         "anything else.\n";
  const AuditJson& cost = member(decision, "cost");
  // A next_renewal that is null or not text skips the deadline line entirely.
  if (cost.contains("next_renewal") && cost["next_renewal"].is_string()) {
    out += "- **Deadline:** it renews on " + text_of(cost["next_renewal"]) +
           "; the new app should be running alongside it well before, so the person can cancel in time.\n";
  }
  out += "\n";
}

// Writes the line for each decision in values.other: cancel, consolidate and anything unexpected.
// Whatever the decision text, it tells the person to export the data and cancel the tool
// themselves.
std::string other_line(const AuditJson& decision, const BriefValues& values) {
  std::string tool = text_of(member(decision, "tool"));
  std::string line = "- **" + tool + ":** " + text_of(member(decision, "decision"));
  line += into_suffix(decision);
  line += ". " + text_or_empty(decision, "why") + ". Saves " + brief_amount(member(decision, "monthly"), values) +
          " a month. The person exports its data first and cancels it themselves.\n";
  return line;
}

// Writes the seat line for one right-size item. It keeps paid minus unused seats, so 10 paid with
// 3 unused reads "pay for 7 seat(s)". A by that is not text, such as the null that
// right_size_stage writes for a tool without cost, becomes "the next renewal".
std::string seats_line(const AuditJson& item, const BriefValues& values) {
  std::string tool = text_of(member(item, "tool"));
  const SeatCounts seats = seat_counts(item);
  const AuditJson& by = member(item, "by");
  return "- **" + tool + ":** pay for " + std::to_string(seats.paid - seats.unused) + " seat(s), not " +
         count_text(member(item, "of")) + ", by " + (by.is_string() ? text_of(by) : std::string("the next renewal")) +
         ". Saves " + count_text(member(item, "monthly")) + " " + values.currency + " a month.\n";
}

}  // namespace

// Lists every decision from the audit document in document order, not the grouped vectors in
// values, so decide-marked and unexpected tools appear here too.
void write_brief_every_tool(std::string& out, const AuditJson& audit, const BriefValues& values) {
  out += "## 3. Every tool, and what to do with it\n\n";
  out += "| Tool | Category | Decision | Monthly (" + values.currency +
         ") | Users seen (active) | Seen in | Why |\n|---|---|---|---|---|---|---|\n";
  for (const AuditJson& decision : member(audit, "decisions")) out += decision_row(decision);
  out +=
      "\nDecisions: **build** (section 5 replaces it), **keep** (section 4 connects it), **cancel** and "
      "**consolidate** (section 6; nothing to build), **decide** (ask the person what it's for; section 9).\n\n";
}

// Writes one subsection per kept decision. The how-to-connect line appears only when the
// decision's detail has an integrate entry.
void write_brief_kept(std::string& out, const BriefValues& values) {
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
    // decide sets also to the stage that still acts on a kept tool, such as right-sizing, so this
    // line points to where section 6 lists that step.
    if (decision.contains("also")) out += "- **Also:** " + text_of(decision["also"]) + " (section 6).\n";
    out += "\n";
  }
}

void write_brief_what_to_build(std::string& out, const BriefValues& values) {
  write_application_shape(out);
  if (values.build.empty()) {
    out += "No tool is marked *build*: nothing to replace with your own software yet.\n\n";
    return;
  }
  // Pre-increment makes the first replacement 5.2, and each later one counts up by one.
  int number = 1;  // 5.1 is the shape above
  for (const AuditJson* decision : values.build) write_replacement(out, *decision, ++number, values);
}

void write_brief_cancellations(std::string& out, const AuditJson& audit, const BriefValues& values) {
  out += "## 6. Cancel and consolidate (nothing to build)\n\n";
  // "Nothing." refers only to values.other; right-size seat lines can still follow it.
  if (values.other.empty()) out += "Nothing.\n";
  for (const AuditJson* decision : values.other) out += other_line(*decision, values);
  // Only the right-size stage feeds this section. Its items become seats_line entries after the
  // cancel and consolidate lines.
  for (const AuditJson& stage : member(audit, "stages")) {
    if (member(stage, "stage") != kRightSizeStage) continue;
    for (const AuditJson& item : member(stage, "items")) out += seats_line(item, values);
  }
  out += "\n";
}

}  // namespace trelm
