#include "common/clock_text.hpp"

namespace trelm {
namespace {

std::string formatted(const std::tm& parts, const char* format) {
  char text[64];
  std::size_t length = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, length);
}

}  // namespace

std::string utc_time_text(std::time_t moment, const char* format) {
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &moment);
#else
  gmtime_r(&moment, &parts);
#endif
  return formatted(parts, format);
}

std::string local_time_text(std::time_t moment, const char* format) {
  std::tm parts{};
#ifdef _WIN32
  localtime_s(&parts, &moment);
#else
  localtime_r(&moment, &parts);
#endif
  return formatted(parts, format);
}

}  // namespace trelm
