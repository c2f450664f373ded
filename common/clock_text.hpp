// A moment of the clock as calendar text, written by strftime's `format`, in
// UTC or in the machine's time zone. The platforms differ only in the name of
// the thread-safe conversion. Safe from any thread.
#pragma once

#include <ctime>
#include <string>

namespace trelm {

std::string utc_time_text(std::time_t moment, const char* format);
std::string local_time_text(std::time_t moment, const char* format);

}  // namespace trelm
