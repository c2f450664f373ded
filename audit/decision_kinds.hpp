// The words of a decision's "decision" member in the audit document: what the
// plan proposes for each tool. build_audit writes them; the renderers and the
// app's usage events read them back. Constants only: safe from any thread.
#pragma once

namespace trelm {

inline constexpr const char* kBuildDecision = "build";              // replace it with your own software
inline constexpr const char* kKeepDecision = "keep";                // keep it and connect to it
inline constexpr const char* kCancelDecision = "cancel";            // paid for and not used
inline constexpr const char* kConsolidateDecision = "consolidate";  // move into another tool doing the same job
inline constexpr const char* kDecideDecision = "decide";            // ask the person what it's for

}  // namespace trelm
