#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"

namespace trelm {

std::vector<VendorEntry> vendor_entries(const nlohmann::json& catalog) {
  using Texts = std::vector<std::string>;
  // Read with value() throughout: a catalog or an entry that is not an object
  // then fails with the library's own type error, as does a list that is not
  // a list of texts. Iterating a "vendors" that is null yields nothing, and an
  // object yields its member values.
  const nlohmann::json vendors = catalog.value("vendors", nlohmann::json::array());
  std::vector<VendorEntry> entries;
  for (const nlohmann::json& element : vendors) {
    VendorEntry entry;
    entry.vendor = element.value("vendor", std::string());
    entry.category = element.value("category", std::string());
    entry.domains = element.value("domains", Texts());
    auto apps = element.find("apps");
    entry.apps = apps != element.end() ? apps->get<Texts>() : Texts{entry.vendor};
    entry.app_hosts = element.value("app_hosts", Texts());
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool host_matches(std::string_view host, std::string_view domain) {
  if (host.size() == domain.size()) return host == domain;
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

HostIndex::HostIndex(const std::vector<VendorEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const std::string& domain : entries[i].domains) first_entry_.try_emplace(domain, i);
  }
}

std::size_t HostIndex::vendor_of(std::string_view host) const {
  // The domains a host matches are exactly the host itself and its tails
  // after each dot; the earliest entry among them wins, as a scan in
  // catalog order would find it.
  std::size_t best = none;
  auto consider = [&](std::string_view suffix) {
    auto hit = first_entry_.find(suffix);
    if (hit != first_entry_.end() && hit->second < best) best = hit->second;
  };
  consider(host);
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] == '.') consider(host.substr(i + 1));
  }
  return best;
}

}  // namespace trelm
