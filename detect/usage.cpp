#include <climits>

#include "common/names.hpp"
#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"

namespace trelm {
namespace {

// Both texts already lower-cased.
bool word_in(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return false;
  for (std::size_t at = name.find(pattern); at != std::string_view::npos; at = name.find(pattern, at + 1)) {
    std::size_t end = at + pattern.size();
    bool starts = at == 0 || !ascii_alnum(static_cast<unsigned char>(name[at - 1]));
    bool ends = end == name.size() || !ascii_alnum(static_cast<unsigned char>(name[end]));
    if (starts && ends) return true;
  }
  return false;
}

bool is_app_visit(const VendorEntry& entry, std::string_view host) {
  if (entry.app_hosts.empty()) return true;
  for (const std::string& app_host : entry.app_hosts) {
    if (host_matches(host, app_host)) return true;
  }
  return false;
}

}  // namespace

std::int64_t match_visits(const std::vector<VendorEntry>& entries, const HostIndex& index,
                          const std::vector<Visit>& visits, const std::string& browser, double as_of,
                          Usage& usage) {
  // A heavy profile holds around a million visits, mostly in time order and
  // in runs of one host, so each entry remembers what it last added and skips
  // the set inserts (and the date text) that would change nothing.
  struct Recent {
    VendorUsage* usage = nullptr;
    bool browser_added = false;
    long long day = LLONG_MIN;
    const std::string* host = nullptr;
  };
  std::vector<Recent> recent(entries.size());
  std::int64_t matched = 0;
  for (const Visit& visit : visits) {
    if (visit.time > as_of) continue;
    std::size_t i = index.vendor_of(visit.host);
    if (i == HostIndex::none) {
      ++usage.unmatched_visits;
      continue;
    }
    const VendorEntry& entry = entries[i];
    Recent& last = recent[i];
    if (last.usage == nullptr) last.usage = &usage.table[entry.vendor];
    VendorUsage& vendor = *last.usage;
    ++matched;
    vendor.app_hosts_known = !entry.app_hosts.empty();
    if (!last.browser_added) {
      vendor.browsers.insert(browser);
      last.browser_added = true;
    }
    if (!is_app_visit(entry, visit.host)) {
      ++vendor.website_visits;
      continue;
    }
    ++vendor.visits;
    vendor.seconds += visit.duration;
    if (visit.time < vendor.first_seen) vendor.first_seen = visit.time;
    if (visit.time > vendor.last_seen) vendor.last_seen = visit.time;
    long long day = utc_day(visit.time);
    if (day != last.day) {
      vendor.days.insert(iso_date(visit.time));
      last.day = day;
    }
    if (last.host == nullptr || *last.host != visit.host) {
      last.host = &*vendor.hosts.insert(visit.host).first;
    }
    vendor.times.emplace_back(visit.time, visit.duration);
    // Visits mostly come in time order, so the end is the right place to try first.
    vendor.browser_at.insert_or_assign(vendor.browser_at.end(), visit.time, browser);
  }
  return matched;
}

bool name_matches(std::string_view name, std::string_view pattern) {
  return word_in(ascii_lowered(name), ascii_lowered(pattern));
}

std::int64_t match_names(const std::vector<VendorEntry>& entries, const std::vector<std::string>& names,
                         UsageTable& usage) {
  std::vector<std::vector<std::string>> patterns(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const std::string& pattern : entries[i].apps) patterns[i].push_back(ascii_lowered(pattern));
  }
  std::int64_t matched = 0;
  for (const std::string& name : names) {
    const std::string folded = ascii_lowered(name);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      bool hit = false;
      for (const std::string& pattern : patterns[i]) {
        if (word_in(folded, pattern)) {
          hit = true;
          break;
        }
      }
      if (hit) {
        usage[entries[i].vendor].installed.insert(name);
        ++matched;
        break;
      }
    }
  }
  return matched;
}

}  // namespace trelm
