// A member of a JSON object read as value() reads it, a default standing in
// for a missing member, but by reference instead of by copy. The tool list
// reads the catalog's vendor list once per tool it lists, and a copy each
// time made every reply cost the whole catalog once per added tool, under
// the app's lock. Safe from any thread on a value that nobody changes.
#pragma once

#include <nlohmann/json.hpp>

namespace trelm {

// The member `key` of `object` whatever its type, or an empty array (an
// empty object) when there is none. Like value(), an `object` that is not a
// JSON object raises the library's type error "cannot use value() with ...".
// The result refers into `object`, or to a constant that lives as long as
// the program.
inline const nlohmann::json& member_or_empty(const nlohmann::json& object, const char* key,
                                             nlohmann::json::value_t kind) {
  static const nlohmann::json empty_array = nlohmann::json::array();
  static const nlohmann::json empty_object = nlohmann::json::object();
  const nlohmann::json& empty = kind == nlohmann::json::value_t::object ? empty_object : empty_array;
  if (!object.is_object()) (void)object.value(key, empty);  // raises value()'s own type error
  auto member = object.find(key);
  return member == object.end() ? empty : *member;
}

inline const nlohmann::json& array_member(const nlohmann::json& object, const char* key) {
  return member_or_empty(object, key, nlohmann::json::value_t::array);
}

inline const nlohmann::json& object_member(const nlohmann::json& object, const char* key) {
  return member_or_empty(object, key, nlohmann::json::value_t::object);
}

}  // namespace trelm
