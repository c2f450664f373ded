// The built-in vendor catalog: which services the program recognises and what
// the audit proposes for each category. The text is the file
// detect/catalog/catalog.json, compiled in unchanged; run_app parses it once.
#pragma once

#include <string_view>

namespace trelm {

extern const std::string_view catalog_json;

}  // namespace trelm
