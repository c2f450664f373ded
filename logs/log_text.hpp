// Text helpers of the activity logs: reading and writing their time texts,
// numbers and CSV fields. Used only inside logs/ and by its tests. Pure
// functions, safe from any thread; parse_time accepts any bytes.
#pragma once

#include <string>
#include <string_view>

namespace trelm {

// Seconds since 1970-01-01 UTC of a year-month-day[Thour:minute:second] text,
// the fields taken as UTC whatever follows them; -1 when fewer than the three
// date fields can be read or the result is not a finite number.
double parse_time(std::string_view text);

// YYYY-MM-DDTHH:MM:SS.mmmZ, to the nearest millisecond (halves away from zero).
std::string format_time(double seconds);

// At most three decimals, without trailing zeros or a trailing point.
std::string format_number(double value);

// One CSV field, quoted (inner quotes doubled) only when it must be.
std::string csv_field(std::string_view text);

// The file name of a Windows program path given in UTF-8 ("" for a folder or
// a root). Throws std::filesystem::filesystem_error when the text is not UTF-8.
std::string program_file_name(std::string_view path);

}  // namespace trelm
