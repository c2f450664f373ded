// Spend discovery: what a company already has on file (card and bank
// statements, sign-in logs, egress logs, the scan's tools, seat counts, a
// deployment file) becomes the discovery document: the SaaS tools in use,
// what they cost a month and when they renew, who uses them and how many
// paid seats lie idle. discover keeps no state; calls on separate input
// records may run on several threads at once.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/inputs.hpp"
#include "common/ir_error.hpp"

namespace trelm {

// What discover throws for statements in more than one currency: the
// inputs are refused as given, and the message names each currency with the
// statements that hold it, so a caller may answer it as the person's to mend.
class MixedCurrencies : public IrError {
 public:
  using IrError::IrError;
};

// The discovery document, keys in their documented order. Throws IrError for
// an input file that cannot be opened, MixedCurrencies for statements in more
// than one currency; a malformed catalog, detection or deployment raises the
// JSON library's type error.
nlohmann::ordered_json discover(const DiscoverInputs& inputs);

// For a caller that drops the "unknown" list: the discovery document with
// that list empty, never built. The merchants and apps it would have named
// are the person's unrelated purchases, in whatever encoding their bank
// wrote them, so they can neither reach the audit nor stop it.
nlohmann::ordered_json discover_without_unknown(const DiscoverInputs& inputs);

// The document as a short Markdown summary: totals, one table row per tool,
// and the merchants and apps that matched no vendor.
std::string discovery_markdown(const nlohmann::ordered_json& document);

}  // namespace trelm
