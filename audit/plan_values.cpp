#include "audit/plan_steps.hpp"

namespace trelm::plan {

Doc copy_of(const Json& value) { return Doc(value); }

Doc reparsed(const Json& value) { return Doc::parse(value.dump()); }

}  // namespace trelm::plan
