// The catalog's vendors as discovery matches them, and the matcher that
// names the vendor of a host, an app name or a card merchant. The list is
// built once per discovery call; a matcher refers to its list (which must
// outlive it) and never changes it, so one matcher may serve several threads.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trelm {

struct CatalogVendor {
  std::string vendor;
  std::string category;
  std::vector<std::string> domains;
};

// The catalog's "vendors", in its order. A catalog or vendor entry that is not
// an object, or a member of the wrong kind, raises the JSON library's type error.
std::vector<CatalogVendor> catalog_vendors(const nlohmann::json& catalog);

class VendorMatcher {
 public:
  explicit VendorMatcher(const std::vector<CatalogVendor>& vendors);

  // The first vendor, in catalog order, owning a domain the text is or lies
  // under; failing that, the first whose name stands in the text as whole
  // words. Null when neither finds one.
  const CatalogVendor* match_vendor(std::string_view text) const;

  // The domain rule alone.
  const CatalogVendor* match_domain(std::string_view host) const;

 private:
  const std::vector<CatalogVendor>& vendors_;
  // The answers are those of walking the list vendor by vendor; these
  // indexes only spare the walk, since every row of a statement is matched.
  // Each domain with the first vendor (by position) that lists it.
  std::unordered_map<std::string_view, std::size_t> first_with_domain_;
  // " " + name_key(vendor) + " " per vendor ("" for an empty name), and the
  // positions of the non-empty ones by their first three bytes, ascending.
  std::vector<std::string> needles_;
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> needles_by_start_;
};

}  // namespace trelm
