// An insertion-ordered JSON document turned into the name-ordered kind, as
// writing it out and reading it back would give it, without the text in
// between: a scan's document runs to megabytes, and writing then reading it
// costs several times what building the copy does. Safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace trelm {

// The same value as nlohmann::json::parse(document.dump()), and the same
// error where that fails: the keys of every object in name order, arrays in
// their order, every text byte for byte, a whole number of 0 or more as the
// unsigned kind and a negative one as the signed kind (as a reader of the
// text takes them), a fraction unchanged, and a NaN or infinite number as
// null. A text that is not valid UTF-8 fails with the library's own error.
// The document is taken over: its texts move into the result.
nlohmann::json name_ordered(nlohmann::ordered_json document);

}  // namespace trelm
