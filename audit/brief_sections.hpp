// The values every section of the brief shares, and the writers of its
// sections, split over brief.cpp (header, sections 1 to 5) and
// brief_later.cpp (sections 6 to 10). Internal to audit/; pure functions that
// append to the caller's buffer.
#pragma once

#include <nlohmann/json.hpp>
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

// " into K" for a decision that moves a tool into K, else "".
std::string into_suffix(const AuditJson& decision);

void write_brief_cancellations(std::string& out, const AuditJson& audit, const BriefValues& values);
void write_brief_milestones(std::string& out, const AuditJson& audit);
void write_brief_work_seen(std::string& out, const AuditJson& audit);
void write_brief_unseen(std::string& out, const AuditJson& audit, const BriefValues& values);
void write_brief_decision_set(std::string& out, const AuditJson& audit);

}  // namespace trelm
