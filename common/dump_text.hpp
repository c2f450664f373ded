// JSON text exactly as the library's dump() writes it, written faster: the
// library looks at every byte of every text through its UTF-8 decoder, while
// nearly every text of the program's documents is plain ASCII that can be
// copied whole. Texts that need more (escapes, bytes above 127) and
// fractions are left to the library itself, so the bytes and the errors stay
// its own. Safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace trelm {

// The same text as value.dump(indent) (an indent below 0 gives the compact
// form, as there), with the same error for a text that is not valid UTF-8.
std::string dump_text(const nlohmann::json& value, int indent = -1);
std::string dump_text(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace trelm
