#include "discover/vendors.hpp"

#include "common/json_member.hpp"
#include "common/names.hpp"

namespace trelm {
namespace {

using nlohmann::json;

std::uint32_t three_bytes(std::string_view text, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + 2]));
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// " " + name_key(text) + " ", the form in which whole words are looked for.
std::string spaced_key(std::string_view text) {
  std::string spaced;
  spaced.reserve(text.size() + 2);
  spaced += ' ';
  spaced += name_key(text);
  spaced += ' ';
  return spaced;
}

}  // namespace

std::vector<CatalogVendor> catalog_vendors(const json& catalog) {
  const json& vendors = member_or(catalog, "vendors", Empty<json>::array);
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
  for (std::size_t i = 0; i < vendors.size(); ++i) {
    for (const std::string& domain : vendors[i].domains) first_with_domain_.try_emplace(domain, i);
    needles_.push_back(vendors[i].vendor.empty() ? std::string() : spaced_key(vendors[i].vendor));
    if (!needles_.back().empty()) needles_by_start_[three_bytes(needles_.back(), 0)].push_back(i);
  }
}

// A domain matches a host equal to it or ending with "." and the domain, so
// the candidates are the host itself and every part of it after a ".".
const CatalogVendor* VendorMatcher::match_domain(std::string_view host) const {
  if (first_with_domain_.empty()) return nullptr;
  const std::string lowered = ascii_lowered(host);
  const std::string_view text = lowered;
  std::size_t best = kNone;
  auto consider = [&](std::string_view domain) {
    auto found = first_with_domain_.find(domain);
    if (found != first_with_domain_.end() && found->second < best) best = found->second;
  };
  consider(text);
  for (std::size_t dot = text.find('.'); dot != std::string_view::npos; dot = text.find('.', dot + 1)) {
    consider(text.substr(dot + 1));
  }
  return best == kNone ? nullptr : &vendors_[best];
}

// A needle begins with a space, so it can only occur where the haystack has
// one; the needles that begin like the haystack there are the candidates.
const CatalogVendor* VendorMatcher::match_vendor(std::string_view text) const {
  if (const CatalogVendor* by_domain = match_domain(text)) return by_domain;
  if (needles_by_start_.empty()) return nullptr;
  const std::string haystack = spaced_key(text);
  std::size_t best = kNone;
  for (std::size_t at = 0; at + 3 <= haystack.size(); ++at) {
    if (haystack[at] != ' ') continue;
    auto bucket = needles_by_start_.find(three_bytes(haystack, at));
    if (bucket == needles_by_start_.end()) continue;
    for (std::size_t i : bucket->second) {
      if (i >= best) break;
      if (haystack.compare(at, needles_[i].size(), needles_[i]) == 0) {
        best = i;
        break;
      }
    }
  }
  return best == kNone ? nullptr : &vendors_[best];
}

}  // namespace trelm
