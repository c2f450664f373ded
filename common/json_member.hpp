// Lookups that read like the JSON library's value() with a default and its
// const operator[], but return a reference instead of a copy: documents such as
// a scan's sessions or the catalog are large, and they are walked on every
// request. For nlohmann::json and ordered_json alike; safe from any thread.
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

// The usual fallbacks of member_or, one of each kind per JSON type: a missing
// list reads as Empty<Json>::array, a missing object as Empty<Json>::object.
template <class Json>
struct Empty {
  static inline const Json array = Json::array();
  static inline const Json object = Json::object();
};

// The object's member `key`, or null when it has none. A value that is not an
// object fails with the library's own operator[] error.
template <class Json>
const Json& member(const Json& object, const char* key) {
  static const Json absent;
  if (!object.is_object()) return object[key];  // throws
  auto found = object.find(key);
  return found == object.end() ? absent : *found;
}

}  // namespace trelm
