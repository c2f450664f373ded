// The person's tools as the page shows them and the audit reads them: those
// the last scan found, then those the person added, each with the decision
// the state holds for it. Pure: it reads AppData and the catalog, so its
// callers hold app.mutex.
#pragma once

#include <nlohmann/json.hpp>

namespace trelm {

struct AppData;

// One object per tool: "added", "category", "decision" ("" while undecided),
// "evidence", "path", "used", "vendor" and "website_only".
nlohmann::json tool_list(const AppData& app);

}  // namespace trelm
