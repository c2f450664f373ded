#include "discover/vendors.hpp"

#include "common/names.hpp"

namespace trelm {
namespace {

using nlohmann::json;

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = ascii_lower(c);
  return lowered;
}

bool under_domain(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::vector<CatalogVendor> catalog_vendors(const json& catalog) {
  const json vendors = catalog.value("vendors", json::array());
  std::vector<CatalogVendor> list;
  list.reserve(vendors.size());
  for (const json& entry : vendors) {
    CatalogVendor vendor;
    vendor.vendor = entry.value("vendor", std::string());
    vendor.category = entry.value("category", std::string());
    vendor.domains = entry.value("domains", std::vector<std::string>());
    list.push_back(std::move(vendor));
  }
  return list;
}

VendorMatcher::VendorMatcher(const std::vector<CatalogVendor>& vendors) : vendors_(vendors) {
  needles_.reserve(vendors.size());
  for (const CatalogVendor& vendor : vendors) {
    needles_.push_back(vendor.vendor.empty() ? std::string() : " " + name_key(vendor.vendor) + " ");
  }
}

const CatalogVendor* VendorMatcher::match_domain(std::string_view host) const {
  const std::string lowered = lower_ascii(host);
  for (const CatalogVendor& vendor : vendors_) {
    for (const std::string& domain : vendor.domains) {
      if (under_domain(lowered, domain)) return &vendor;
    }
  }
  return nullptr;
}

const CatalogVendor* VendorMatcher::match_vendor(std::string_view text) const {
  if (const CatalogVendor* by_domain = match_domain(text)) return by_domain;
  const std::string haystack = " " + name_key(text) + " ";
  for (std::size_t i = 0; i < vendors_.size(); ++i) {
    if (!needles_[i].empty() && haystack.find(needles_[i]) != std::string::npos) return &vendors_[i];
  }
  return nullptr;
}

}  // namespace trelm
