// Lookups that read like the JSON library's value() with a default and its
// const operator[], but return a reference instead of a copy: documents such as
// a scan's sessions or the catalog are large, and they are walked on every
// request. For nlohmann::json and ordered_json alike; safe from any thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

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

// The object's member `key` as an integer of type Int, read as value(key,
// fallback) reads it: `fallback` when there is none, a fraction cut toward
// zero, the library's type error for a member that is neither a number nor a
// boolean, and a boolean as 0 or 1 on every system (the library's own reader
// refuses one where Int is its integer type). But a number that Int cannot
// hold (1e300, or -1 for an unsigned type) reads as not given, `fallback`,
// where value() would convert it with undefined behaviour. A value that is
// not an object fails as member_or does.
template <class Int, class Json>
Int integer_or(const Json& object, const char* key, Int fallback) {
  static const Json absent;
  const Json& found = member_or(object, key, absent);
  if (&found == &absent) return fallback;
  if (found.is_number_unsigned()) {
    const auto number = found.template get<std::uint64_t>();
    return std::in_range<Int>(number) ? static_cast<Int>(number) : fallback;
  }
  if (found.is_number_integer()) {
    const auto number = found.template get<std::int64_t>();
    return std::in_range<Int>(number) ? static_cast<Int>(number) : fallback;
  }
  if (found.is_number_float()) {
    // Int's range is [-2^digits, 2^digits) or [0, 2^digits), bounds a
    // double holds exactly; NaN and the infinities fit none.
    const double whole = std::trunc(found.template get<double>());
    const double top = std::ldexp(1.0, std::numeric_limits<Int>::digits);
    const double bottom = std::numeric_limits<Int>::is_signed ? -top : 0.0;
    return whole >= bottom && whole < top ? static_cast<Int>(whole) : fallback;
  }
  if (found.is_boolean()) return found.template get<bool>() ? Int{1} : Int{0};
  return found.template get<Int>();  // throws the library's type error
}

}  // namespace trelm
