#include "app/scan_event.hpp"

#include "app/tool_list.hpp"
#include "common/cents.hpp"
#include "common/json_member.hpp"

namespace trelm {

using nlohmann::json;

// Read from the stored form of the document, which holds the same values as
// the one detect returned (only its keys are in another order).
json scan_event_data(const json& document, bool browsers, bool apps, double seconds) {
  long long used = 0;
  long long website_only = 0;
  const json& detected = member_or(document, "detected", Empty<json>::array);
  for (const json& item : detected) {
    if (item.value("used", false)) ++used;
    if (is_website_only(item)) ++website_only;
  }
  long long sources = 0;
  for (const json& source : member_or(document, "sources", Empty<json>::array)) {
    if (!(source.is_object() && source.contains("error"))) ++sources;
  }
  return {
      {"apps", apps},       {"browsers", browsers}, {"found", detected.size()},    {"seconds", round_cents(seconds)},
      {"sources", sources}, {"used", used},         {"website_only", website_only}};
}

}  // namespace trelm
