// The data of the scan's usage event: counts from the stored detection
// document and the time the scan took, nothing that names a tool or a
// file. Pure, safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace trelm {

// `document` is the detection document as stored (keys in name order);
// `seconds` the time detection took, which the event gives rounded to
// hundredths of a second.
nlohmann::json scan_event_data(const nlohmann::json& document, bool browsers, bool apps, double seconds);

}  // namespace trelm
