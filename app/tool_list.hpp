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

// Whether an item of the detection document was seen by the browser only
// on the vendor's public website, and is not installed.
bool is_website_only(const nlohmann::json& item);

}  // namespace trelm
