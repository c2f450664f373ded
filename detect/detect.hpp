// The detection engine: reads the browser history and the installed program
// names that its input record asks for, matches every visit and name to a
// vendor of the catalog, and returns the detection document (ranked vendors
// with their evidence, the sources read, the unmatched count and the
// browsing sessions). summary_markdown renders that document for a person.
// Keeps no state between calls: two scans may run detect at once on
// different threads, and every function here is safe from several threads.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/inputs.hpp"

namespace trelm {

// The detection document, keys in insertion order. Throws the JSON library's
// type errors for a malformed catalog and catches nothing.
nlohmann::ordered_json detect(const DetectInputs& inputs);

// The document as a short Markdown text.
std::string summary_markdown(const nlohmann::ordered_json& document);

// True when the host is the domain or lies under it ("a.b.c" is under "b.c",
// "ab.c" is not).
bool host_matches(std::string_view host, std::string_view domain);

// UTC date "YYYY-MM-DD" and time "YYYY-MM-DDTHH:MM:SSZ" of a time in seconds
// since 1970-01-01 UTC, rounded down to the second.
std::string iso_date(double t);
std::string iso_time(double t);

}  // namespace trelm
