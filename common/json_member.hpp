// A lookup that reads like the JSON library's value() with a default, but
// returns a reference instead of a copy: documents such as a scan's sessions
// or the catalog are large, and they are walked on every request.
#pragma once

#include <nlohmann/json.hpp>

namespace trelm {

// The object's member `key`, or `fallback` when it has none. A value that is
// not an object fails with the library's own type error, as value() does.
template <class Json>
const Json& member_or(const Json& object, const char* key, const Json& fallback) {
  if (!object.is_object()) (void)object.value(key, fallback);  // throws
  auto member = object.find(key);
  return member == object.end() ? fallback : *member;
}

}  // namespace trelm
