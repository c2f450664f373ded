#include <cmath>

#include "audit/plan_steps.hpp"

namespace trelm::plan {

double round_cents(double amount) { return std::round(amount * 100) / 100; }

Doc copy_of(const Json& value) { return Doc(value); }

Doc reparsed(const Json& value) { return Doc::parse(value.dump()); }

}  // namespace trelm::plan
