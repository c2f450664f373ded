/*
 * One helper converts a moment to local or UTC parts with the platform's reentrant call, and
 * strftime writes them as text.
 */
#include "common/clock_text.hpp"

namespace trelm {
namespace {

std::string formatted(std::time_t moment, const char* format, bool local) {
  std::tm parts{};
#ifdef _WIN32
  local ? localtime_s(&parts, &moment) : gmtime_s(&parts, &moment);
#else
  local ? localtime_r(&moment, &parts) : gmtime_r(&moment, &parts);
#endif
  char text[64];
  // strftime gives 0 when the text and its terminator exceed 64 bytes, so such a text comes back
  // empty.
  std::size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

}  // namespace

std::string utc_time_text(std::time_t moment, const char* format) { return formatted(moment, format, false); }

std::string local_time_text(std::time_t moment, const char* format) { return formatted(moment, format, true); }

}  // namespace trelm
