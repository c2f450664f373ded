/*
 * Both entry points run the same three steps: the catalog's vendors, then the evidence gathered
 * from every input against them, then the document built from both; they differ only in whether
 * the "unknown" list is filled.
 */
#include "discover/discover.hpp"

#include "discover/evidence.hpp"

namespace trelm {

nlohmann::ordered_json discover(const DiscoverInputs& inputs) {
  const std::vector<CatalogVendor> vendors = catalog_vendors(inputs.catalog);
  const Evidence evidence = gather_evidence(inputs, vendors);
  return discovery_document(inputs, vendors, evidence);
}

nlohmann::ordered_json discover_without_unknown(const DiscoverInputs& inputs) {
  const std::vector<CatalogVendor> vendors = catalog_vendors(inputs.catalog);
  const Evidence evidence = gather_evidence(inputs, vendors);
  return discovery_document(inputs, vendors, evidence, /*list_unknown=*/false);
}

}  // namespace trelm
