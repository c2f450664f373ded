/*
 * Request bodies go through the shared depth-limited JSON parser unchanged.
 */
#include "app/request_body.hpp"

#include "common/json_depth.hpp"

namespace trelm {

nlohmann::json parse_json_body(std::string_view body) { return parse_json_within_depth(body); }

}  // namespace trelm
