/*
 * Matches history visits and installed program names to catalog vendors and fills a Usage table. A
 * VisitMatcher takes one file at a time: start_file names the browser and clears what the last
 * file touched, visit takes each row, and end_file orders and sums that file's times and records
 * its session browsers. Its host cache lasts across files, since a host's match depends on the
 * host alone. match_names credits each installed name to the first entry whose app pattern it
 * holds as a whole word.
 */
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/names.hpp"
#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"

namespace trelm {
namespace {

// Both texts already lower-cased.
bool word_in(std::string_view name, std::string_view pattern) {
  if (pattern.empty()) return false;
  // Every occurrence is tried, since an early one can sit inside a longer word: "git" in "digit
  // git" fails at 2, after an 'i', and is found at 6.
  for (std::size_t at = name.find(pattern); at != std::string_view::npos; at = name.find(pattern, at + 1)) {
    std::size_t end = at + pattern.size();
    bool starts = at == 0 || !ascii_alnum(static_cast<unsigned char>(name[at - 1]));
    bool ends = end == name.size() || !ascii_alnum(static_cast<unsigned char>(name[end]));
    if (starts && ends) return true;
  }
  return false;
}

// An entry without app_hosts counts every visit to its domains as app use; otherwise only a host
// equal to or under one of them does.
bool is_app_visit(const VendorEntry& entry, std::string_view host) {
  if (entry.app_hosts.empty()) return true;
  for (const std::string& app_host : entry.app_hosts) {
    if (host_matches(host, app_host)) return true;
  }
  return false;
}

}  // namespace

// recent_ holds one Recent per catalog entry, with the same index as entries.
VisitMatcher::VisitMatcher(const std::vector<VendorEntry>& entries, const HostIndex& index, double as_of, Usage& usage)
    : entries_(entries), index_(index), as_of_(as_of), usage_(usage), recent_(entries.size()) {}

void VisitMatcher::start_file(std::string browser) {
  browser_ = std::move(browser);
  // Only the entries the last file touched are reset, so the cost follows the file, not the
  // catalog.
  for (std::size_t i : touched_) recent_[i] = Recent{};
  touched_.clear();
  read_ = 0;
  matched_ = 0;
}

VisitMatcher::HostMatch& VisitMatcher::match_of(std::string_view host) {
  // Visits come in runs of one host, so the last one is tried before the table.
  if (last_ != nullptr && host == last_->host) return last_->match;
  // Open addressing with linear probing; the mask works only while slots_ has a power-of-two size,
  // which doubling keeps. A miss makes a record whose vendor and app flag are worked out once.
  const std::size_t hash = std::hash<std::string_view>{}(host);
  std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  for (; slots_[at] != nullptr; at = (at + 1) & mask) {
    if (slots_[at]->hash == hash && slots_[at]->host == host) {
      last_ = slots_[at];
      return slots_[at]->match;
    }
  }
  HostRecord& record = records_.emplace_back();
  record.host.assign(host);
  record.hash = hash;
  record.match.entry = index_.vendor_of(host);
  record.match.app = record.match.entry != HostIndex::none && is_app_visit(entries_[record.match.entry], host);
  slots_[at] = &record;
  // Doubles once records pass half the slots, so a probe always meets a free slot; with 8 slots,
  // the fifth record makes 16. Each record goes back in by its stored hash.
  if (records_.size() * 2 > slots_.size()) {
    std::vector<HostRecord*> grown(slots_.size() * 2);
    mask = grown.size() - 1;
    for (HostRecord& kept : records_) {
      std::size_t free = kept.hash & mask;
      while (grown[free] != nullptr) free = (free + 1) & mask;
      grown[free] = &kept;
    }
    slots_ = std::move(grown);
  }
  last_ = &record;
  return record.match;
}

void VisitMatcher::visit(double time, double duration, std::string_view host) {
  ++read_;
  // A visit after as_of counts as read but neither matched nor unmatched.
  if (time > as_of_) return;
  HostMatch& match = match_of(host);
  if (match.entry == HostIndex::none) {
    ++usage_.unmatched_visits;
    return;
  }
  const VendorEntry& entry = entries_[match.entry];
  Recent& last = recent_[match.entry];
  // The entry's first visit in this file finds or makes the vendor's row and notes where this
  // file's times start, so end_file handles only them.
  if (last.usage == nullptr) {
    last.usage = &usage_.table[entry.vendor];
    last.first_time = last.usage->times.size();
    touched_.push_back(match.entry);
  }
  VendorUsage& vendor = *last.usage;
  ++matched_;
  vendor.app_hosts_known = !entry.app_hosts.empty();
  if (!last.browser_added) {
    vendor.browsers.insert(browser_);
    last.browser_added = true;
  }
  // A vendor domain that is not an app host counts only as a website visit, with no time, day or
  // host.
  if (!match.app) {
    ++vendor.website_visits;
    return;
  }
  ++vendor.visits;
  if (time < vendor.first_seen) vendor.first_seen = time;
  if (time > vendor.last_seen) vendor.last_seen = time;
  // Most visits fall on the day of the one before: the date text and the set
  // insert are only needed for a day not seen yet, and a window holds a few
  // dozen days.
  long long day = utc_day(time);
  // Visits on days 19000, 19000, 19001, 19000 insert two dates: the repeat is caught by last.day,
  // the return to 19000 by last.days.
  if (day != last.day) {
    last.day = day;
    if (std::find(last.days.begin(), last.days.end(), day) == last.days.end()) {
      last.days.push_back(day);
      vendor.days.insert(iso_date(time));
    }
  }
  // recorded lives on the host's record, so each host is added to the vendor once for the
  // matcher's life.
  if (!match.recorded) {
    vendor.hosts.emplace(host);
    match.recorded = true;
  }
  vendor.times.emplace_back(time, duration);
}

namespace {

// Records the browser at the times that start a session among one file's
// app visits, cut as vendor_sessions cuts them. Only the order of the times
// matters: whether a visit starts a session depends on the visits before its
// time alone, and equal times join the session of the first.
void record_session_browsers(std::vector<std::pair<double, double>>::const_iterator begin,
                             std::vector<std::pair<double, double>>::const_iterator end, const std::string& browser,
                             std::map<double, std::string>& browser_at) {
  auto earlier = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
    return a.first < b.first;
  };
  // Unordered times are sorted into a copy, and the call repeats once on it.
  if (!std::is_sorted(begin, end, earlier)) {
    std::vector<std::pair<double, double>> sorted(begin, end);
    std::sort(sorted.begin(), sorted.end(), earlier);
    record_session_browsers(sorted.cbegin(), sorted.cend(), browser, browser_at);
    return;
  }
  double session_end = 0;
  for (auto at = begin; at != end; ++at) {
    const auto& [time, duration] = *at;
    // A session grows to the latest time plus duration seen; a visit more than session_gap_seconds
    // after that starts a new one.
    if (at == begin || time - session_end > session_gap_seconds) {
      // A later file's session starting at the same time replaces the browser recorded there.
      browser_at.insert_or_assign(browser_at.end(), time, browser);
      session_end = time + duration;
    } else {
      session_end = std::max(session_end, time + duration);
    }
  }
}

}  // namespace

std::int64_t VisitMatcher::end_file(bool table_order) {
  for (std::size_t i : touched_) {
    VendorUsage& vendor = *recent_[i].usage;
    auto begin = vendor.times.begin() + static_cast<std::ptrdiff_t>(recent_[i].first_time);
    auto earlier = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
      return a.first < b.first;
    };
    // With table_order, this file's slice is sorted in place, equal times kept in read order;
    // without it the slice stays as read and record_session_browsers sorts a copy.
    if (table_order && !std::is_sorted(begin, vendor.times.end(), earlier)) {
      std::stable_sort(begin, vendor.times.end(), earlier);
    }
    // The seconds are added up here, in the order of the times, because a
    // sum of fractions depends on its order in its last digits.
    for (auto at = begin; at != vendor.times.end(); ++at) vendor.seconds += at->second;
    record_session_browsers(begin, vendor.times.cend(), browser_, vendor.browser_at);
  }
  return matched_;
}

// Each call makes a new matcher, so no host cache carries over between calls.
std::int64_t match_visits(const std::vector<VendorEntry>& entries, const HostIndex& index,
                          const std::vector<Visit>& visits, const std::string& browser, double as_of, Usage& usage) {
  VisitMatcher matcher(entries, index, as_of, usage);
  matcher.start_file(browser);
  for (const Visit& visit : visits) matcher.visit(visit.time, visit.duration, visit.host);
  return matcher.end_file(false);
}

bool name_matches(std::string_view name, std::string_view pattern) {
  return word_in(ascii_lowered(name), ascii_lowered(pattern));
}

// Patterns are lowered once up front. A name counts once, for the first entry in catalog order it
// hits, so matched counts names, duplicates included.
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
