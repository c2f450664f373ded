// The person's choice about a tool, as the page sends it to POST /api/decide
// and state.json keeps it under "decisions": whether the tool counts in the
// audit. Constants only: safe from any thread.
#pragma once

namespace trelm {

inline constexpr const char* kIncludeChoice = "include";    // the tool is audited
inline constexpr const char* kExcludeChoice = "exclude";    // left out of the audit
inline constexpr const char* kPersonalChoice = "personal";  // the person's own, not the business's: left out

}  // namespace trelm
