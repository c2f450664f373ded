// Reading a request body as JSON, the way every route with a JSON body does.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/json_depth.hpp"

namespace trelm {

// No body the page sends nests deeper than a few levels.
inline constexpr std::size_t kBodyDepthLimit = kJsonDepthLimit;

// The body parsed by parse_json_within_depth: a body that is not JSON, or that
// nests arrays and objects deeper than kBodyDepthLimit, gives a discarded
// value, which no route takes for an object.
nlohmann::json parse_json_body(std::string_view body);

// The body's member `key` as a T, or `fallback` when the body is not an
// object or has no such member. A member of another type is the page's
// fault, not the person's, so it raises the library's type error (a 500).
template <class T>
T body_member(const nlohmann::json& body, const char* key, T fallback) {
  if (!body.is_object()) return fallback;
  auto member = body.find(key);
  return member == body.end() ? fallback : member->get<T>();
}

}  // namespace trelm
