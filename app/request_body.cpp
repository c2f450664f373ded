#include "app/request_body.hpp"

#include "app/bounded_json.hpp"

namespace trelm {

nlohmann::json parse_json_body(std::string_view body) { return parse_bounded_json(body); }

}  // namespace trelm
