#include <algorithm>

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

namespace {

// FNV-1a over the bytes from the last to the first, so that while walking a
// host backwards the running value at each dot is the hash of what follows.
constexpr std::uint64_t hash_start = 14695981039346656037ull;
constexpr std::uint64_t hash_step(std::uint64_t hash, char byte) {
  return (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
}

std::uint64_t backward_hash(std::string_view text) {
  std::uint64_t hash = hash_start;
  for (std::size_t i = text.size(); i-- > 0;) hash = hash_step(hash, text[i]);
  return hash;
}

}  // namespace

HostIndex::HostIndex(const std::vector<VendorEntry>& entries) {
  std::size_t domains = 0;
  for (const VendorEntry& entry : entries) domains += entry.domains.size();
  std::size_t size = 16;
  while (size < domains * 4) size *= 2;
  slots_.resize(size);
  mask_ = size - 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const std::string& domain : entries[i].domains) {
      const std::uint64_t hash = backward_hash(domain);
      if (find(hash, domain) != none) continue;  // an earlier entry keeps it
      std::size_t at = hash & mask_;
      while (slots_[at].entry != none) at = (at + 1) & mask_;
      slots_[at] = {hash, i, domain};
    }
  }
}

std::size_t HostIndex::find(std::uint64_t hash, std::string_view suffix) const {
  for (std::size_t at = hash & mask_; slots_[at].entry != none; at = (at + 1) & mask_) {
    if (slots_[at].hash == hash && slots_[at].domain == suffix) return slots_[at].entry;
  }
  return none;
}

std::size_t HostIndex::vendor_of(std::string_view host) const {
  // The domains a host matches are exactly the host itself and its tails
  // after each dot; the earliest entry among them wins, as a scan in
  // catalog order would find it.
  std::size_t best = none;
  std::uint64_t hash = hash_start;
  for (std::size_t i = host.size(); i-- > 0;) {
    if (host[i] == '.') best = std::min(best, find(hash, host.substr(i + 1)));
    hash = hash_step(hash, host[i]);
  }
  return std::min(best, find(hash, host));
}

}  // namespace trelm
