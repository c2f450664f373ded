// The JSON type of the audit document and of every value in it: objects keep
// their members in the order they were added, the order a reader of
// audit.json expects. The plan's inputs (the discovery document, the model,
// the ledger) stay nlohmann::json, whose objects are in name order.
#pragma once

#include <nlohmann/json.hpp>

namespace trelm {

using AuditJson = nlohmann::ordered_json;

}  // namespace trelm
