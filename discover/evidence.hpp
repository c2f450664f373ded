// The working tables of one discovery call: what the inputs say about each
// catalog vendor, gathered first, then turned into the discovery document.
// Built and dropped within one call; nothing here is shared.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/inputs.hpp"
#include "discover/days.hpp"
#include "discover/vendors.hpp"

namespace trelm {

struct Charge {
  std::int32_t day = kNoDay;
  double amount = 0.0;
};

struct ToolEvidence {
  std::set<std::string> seen_in;
  std::vector<Charge> charges;                 // in reading order
  std::map<std::string, std::int32_t> users;   // user to latest day
  std::map<std::string, std::string> team_of;  // user to last team named
  std::set<std::string> hosts;                 // lower-cased
};

struct Evidence {
  std::map<std::string, ToolEvidence> tools;  // by vendor name
  // Unordered while counting (a statement may name tens of thousands of
  // merchants); the document sorts them.
  std::unordered_map<std::string, std::uint64_t> unknown_merchants;
  std::unordered_map<std::string, std::uint64_t> unknown_apps;
  // Each currency the usable expense rows name, with the file names of the
  // statements that name it, in reading order.
  std::map<std::string, std::vector<std::string>, std::less<>> currencies;
  std::set<std::string> declared;  // name keys
  std::int32_t latest_day = kNoDay;
  std::uint64_t rows_skipped = 0;
  std::int32_t as_of_day = kNoDay;
};

// Reads every input in its fixed order. Throws IrError for a file that cannot
// be opened and for statements in more than one currency.
Evidence gather_evidence(const DiscoverInputs& inputs, const std::vector<CatalogVendor>& vendors);

// The discovery document from the gathered evidence; without `list_unknown`
// its "unknown" is an empty array.
nlohmann::ordered_json discovery_document(const DiscoverInputs& inputs, const std::vector<CatalogVendor>& vendors,
                                          const Evidence& evidence, bool list_unknown = true);

}  // namespace trelm
