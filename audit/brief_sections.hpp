// The values every section of the brief shares, and the writers of its
// sections, split over brief.cpp (header, sections 1 to 5) and
// brief_later.cpp (sections 6 to 10). Internal to audit/; pure functions that
// append to the caller's buffer.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace trelm {

struct BriefValues {
  std::string currency;
  std::string name;  // the person's name, or "the person"
  const nlohmann::ordered_json* summary = nullptr;
  const nlohmann::ordered_json* plan = nullptr;
  // Decisions by their "decision" text, each in document order; "other" holds
  // cancel, consolidate and anything unexpected.
  std::vector<const nlohmann::ordered_json*> build;
  std::vector<const nlohmann::ordered_json*> keep;
  std::vector<const nlohmann::ordered_json*> decide;
  std::vector<const nlohmann::ordered_json*> other;
};

// The raw number followed by the currency code: "49.0 GBP", "unknown GBP".
std::string brief_amount(const nlohmann::ordered_json& value, const BriefValues& values);

// " into K" for a decision that moves a tool into K, else "".
std::string into_suffix(const nlohmann::ordered_json& decision);

void write_brief_cancellations(std::string& out, const nlohmann::ordered_json& audit, const BriefValues& values);
void write_brief_milestones(std::string& out, const nlohmann::ordered_json& audit);
void write_brief_work_seen(std::string& out, const nlohmann::ordered_json& audit);
void write_brief_unseen(std::string& out, const nlohmann::ordered_json& audit, const BriefValues& values);
void write_brief_decision_set(std::string& out, const nlohmann::ordered_json& audit);

}  // namespace trelm
