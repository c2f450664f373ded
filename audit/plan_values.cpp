#include <cmath>

#include "audit/plan_steps.hpp"

namespace trelm::plan {

const Json& member(const Json& object, const char* key) {
  static const Json absent;
  if (!object.is_object()) return object[key];  // throws the library's type error
  Json::const_iterator found = object.find(key);
  return found == object.end() ? absent : *found;
}

double round_cents(double amount) { return std::round(amount * 100) / 100; }

Doc copy_of(const Json& value) { return Doc(value); }

Doc reparsed(const Json& value) { return Doc::parse(value.dump()); }

}  // namespace trelm::plan
