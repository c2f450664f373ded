// Day numbers: whole days since 1970-01-01 in the proleptic Gregorian
// calendar, -1 for no day. Dates travel as YYYY-MM-DD text; the reader is
// lenient the way formatted input is ("2024-5-1", "2024-05-01T13:45:00Z").
// Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trelm {

constexpr std::int32_t kNoDay = -1;

// Reads "%4d-%2d-%2d" from the start of the text; -1 when fewer than three
// integers read, or the month or day is out of range. The day is not checked
// against the month's length: 2024-02-31 is 2024-03-02.
std::int32_t parse_day(std::string_view text);

// The day as YYYY-MM-DD (the year zero-padded to at least four digits).
std::string format_day(std::int32_t day);

}  // namespace trelm
