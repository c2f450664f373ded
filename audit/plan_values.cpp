/*
 * Turns library JSON into the document's type, either directly or through a compact text round
 * trip.
 */
#include "audit/plan_steps.hpp"

namespace trelm::plan {

AuditJson copy_of(const json& value) { return AuditJson(value); }

AuditJson reparsed(const json& value) { return AuditJson::parse(value.dump()); }

}  // namespace trelm::plan
