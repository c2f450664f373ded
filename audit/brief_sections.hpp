// The values every section of the brief shares, and the writers of its
// sections, grouped by what they are about: brief.cpp writes the frame and the
// assignment (header, sections 1, 2, 7 and 10), brief_tools.cpp what to do
// with each tool (sections 3 to 6), brief_evidence.cpp what the audit saw and
// could not see (sections 8 and 9). Internal to audit/; pure functions that
// append to the caller's buffer.
#pragma once

#include <string>
#include <vector>

#include "audit/audit_json.hpp"

namespace trelm {

struct BriefValues {
  std::string currency;
  std::string name;  // the person's name, or "the person"
  const AuditJson* summary = nullptr;
  const AuditJson* plan = nullptr;
  // Decisions by their "decision" text, each in document order; "other" holds
  // cancel, consolidate and anything unexpected.
  std::vector<const AuditJson*> build;
  std::vector<const AuditJson*> keep;
  std::vector<const AuditJson*> decide;
  std::vector<const AuditJson*> other;
};

// The raw number followed by the currency code: "49.0 GBP", "unknown GBP".
std::string brief_amount(const AuditJson& value, const BriefValues& values);

// What to do with each tool (brief_tools.cpp).
void write_brief_every_tool(std::string& out, const AuditJson& audit, const BriefValues& values);     // 3
void write_brief_kept(std::string& out, const BriefValues& values);                                   // 4
void write_brief_what_to_build(std::string& out, const BriefValues& values);                          // 5
void write_brief_cancellations(std::string& out, const AuditJson& audit, const BriefValues& values);  // 6

// What the audit saw and what it could not (brief_evidence.cpp).
void write_brief_work_seen(std::string& out, const AuditJson& audit);                          // 8
void write_brief_unseen(std::string& out, const AuditJson& audit, const BriefValues& values);  // 9

}  // namespace trelm
