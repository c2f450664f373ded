// The audit plan: from the discovery document (and, when given, a model of the
// person's systems and a ledger) it works out what could stop being paid for,
// stage by stage, what renews soon, one decision per tool and what building
// their own software would save, and returns it all as the audit document that
// the person's report and the brief are rendered from. Nothing is kept between
// calls and nothing is shared: safe to call from several threads at once.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "audit/audit_json.hpp"
#include "common/inputs.hpp"

namespace trelm {

// The audit document, its keys in the order a reader of audit.json expects.
// Input of an unexpected kind fails with the JSON library's exception.
AuditJson build_audit(const AuditInputs& inputs);

// Days since 1970-01-01 of a text that begins with a YYYY-MM-DD date (month and
// day are not range-checked, so 2024-13-01 is 2025-01-01); -1 for no date.
int date_to_day(const std::string& text);

// True when tool a goes before tool b in a consolidation group: more active
// users first, then the dearer one.
bool consolidation_order(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace trelm
