// Operation templates: a request path with every segment that looks like an
// identifier replaced by "{}", so that calls to one endpoint with different
// ids share one operation text in the calls log. Pure functions on bytes
// (no case folding, no decoding), safe from any thread and on any input.
#pragma once

#include <string>
#include <string_view>

namespace trelm {

// The path's operation; the path is given without its query. Every "/" is
// kept, so the result has as many segments as the path, empty ones included.
std::string operation_template(std::string_view path);

// A number, a lower-case UUID or long hexadecimal key, a prefixed key such as
// usr_4f7Gh2kQ, or a long mixed token with several digit runs.
bool looks_like_id(std::string_view segment);

}  // namespace trelm
