// The one picture of the person's work that the page draws from: the catalog's
// names, the tools found and added with their decisions, the stored statements
// with their row and charge counts (and, for one that gives no charge, why),
// the last report, the usage-data answer and whether this run has usage data
// at all, what start-up or forget could not read of the stored files and kept
// aside (the page shows it once), the browser histories the last scan could not read or whether it
// found none, and the system the program was built for. Built anew
// on every call, except that each stored statement is read only once after it
// is written (AppData keeps its counts); callers hold app.mutex, except for
// count_statements.
#pragma once

#include <nlohmann/json.hpp>

namespace trelm {

struct AppData;

// Reads each stored statement whose counts are not kept, or are of the file
// as it was, and keeps what it reads: called without app.mutex, before a
// route takes it, so that the view it replies with reads no statement under
// the lock. It reads only the statements folder and the kept counts, which
// lock themselves. What fails here is passed over: the view fails the same
// way, and says so.
void count_statements(const AppData& app);

nlohmann::json state_view(const AppData& app);

// The same view as text, byte for byte state_view(app).dump(). Everything but
// the statements is taken from app.kept_view when it holds a text, and kept
// there when it does not: the person may place a file in the statements
// folder at any time, but only a request can change the rest.
std::string state_view_text(const AppData& app);

}  // namespace trelm
