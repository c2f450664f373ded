// White space as the C locale's isspace sees it, for the readers of amounts
// and dates, which follow the C library's own scanning rules. Pure, safe from
// any thread.
#pragma once

namespace trelm {

inline bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace trelm
