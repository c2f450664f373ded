// The names of the plan's four stages, as build_audit writes them into the
// audit document and the renderers read them back. Constants only: safe from
// any thread.
#pragma once

namespace trelm {

inline constexpr const char* kCancelStage = "cancel what isn't used";
inline constexpr const char* kConsolidateStage = "consolidate tools doing the same job";
inline constexpr const char* kRightSizeStage = "right-size seats";
inline constexpr const char* kRetireStage = "retire the glue that could go";

}  // namespace trelm
