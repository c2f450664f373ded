// The page's four embedded files, served byte for byte without a token.
#pragma once

#include <string_view>

namespace trelm {

extern const std::string_view index_html;
extern const std::string_view app_js;
extern const std::string_view app_css;
extern const std::string_view favicon_svg;

}  // namespace trelm
