// The stored documents as the routes may trust them. state.json and
// detected.json are written only by this program, but a person may edit or
// replace them by hand; every reader takes their members to have the types
// the program writes. Loading drops each member that has another type, so
// that it reads as not given, and keeps the rest as it is: a document the
// program wrote comes through unchanged. Pure functions over their argument.
#pragma once

#include <nlohmann/json.hpp>

namespace trelm {

// The state document without its members of the wrong type: "added" (texts),
// "decisions" (tool name to text), "report" ("files" of {"label", "name"},
// "folder", "markdown", "stamp"), "scanned" (true or false) and "telemetry"
// ("consent" true or false, "install"), and the same inside each. An array
// keeps its elements of the right type. A report left without its "files"
// or without a "stamp" of is_report_stamp's form is no report: the whole
// "report" member goes. A document that is not an object, and members the
// program never writes, are left as they are.
void drop_mistyped_state_members(nlohmann::json& state);

// The same for the detection document: "about", "as_of", "window_days",
// "unmatched_visits", "sources", "detected" (each entry with its "browser"
// object) and "sessions".
void drop_mistyped_detection_members(nlohmann::json& detected);

}  // namespace trelm
