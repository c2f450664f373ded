/*
 * Builds the detection document from a filled Usage: vendors are ranked, each becomes a "detected"
 * entry with its catalog category, proposed path and one-line evidence, and each vendor's app
 * visits are cut into sessions. The sessions of all vendors are gathered in ranking order, then
 * stably sorted by their start-time text into one list.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;

constexpr const char* about_text =
    "Software found on this computer: browser history (hosts and times only) and installed apps, matched to the "
    "vendor catalog. Read here; nothing was sent anywhere. Sites that aren't a catalog vendor are only counted.";

// Gives "visit" for 1 and "visits" for 0 or any other count.
const char* plural(std::int64_t n) { return n == 1 ? "" : "s"; }

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// A set yields its texts sorted byte-wise and without repeats, so every list here comes out in
// that order.
ordered_json text_list(const std::set<std::string>& texts) {
  ordered_json list = ordered_json::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

// Built member by member in the order of the table: the keys are known to
// be distinct, so none is looked for first, and there is one per session.
ordered_json session_object(const std::string& vendor, const Session& session, std::string start) {
  ordered_json object = ordered_json::object();
  // Appending to the underlying member list skips the key look-up that operator[] makes; the
  // members keep this order in the output.
  auto& members = object.get_ref<ordered_json::object_t&>();
  members.reserve(6);
  members.emplace_back("vendor", vendor);
  members.emplace_back("start", std::move(start));
  members.emplace_back("end", iso_time(session.end));
  // Rounded to the nearest second: a span of 1799.6 seconds gives 1800.
  members.emplace_back("seconds", static_cast<std::int64_t>(std::llround(session.end - session.start)));
  members.emplace_back("visits", session.visits);
  members.emplace_back("browser", session.browser);
  return object;
}

// The proposal when the catalog says nothing of a category: path "decide", no reason.
struct CategoryPath {
  std::string path = "decide";
  std::string why;
};

CategoryPath category_path(const nlohmann::json& catalog, const std::string& category) {
  CategoryPath result;
  auto categories = catalog.find("categories");
  if (categories == catalog.end() || !categories->is_object()) return result;
  auto entry = categories->find(category);
  if (entry == categories->end()) return result;
  // value() falls back to the default only for a missing key; a key of another type makes the JSON
  // library throw.
  result.path = entry->value("path", std::string("decide"));
  result.why = entry->value("why", std::string());
  return result;
}

ordered_json browser_object(const VendorUsage& usage) {
  ordered_json browser;
  browser["visits"] = usage.visits;
  browser["website_visits"] = usage.website_visits;
  browser["app_hosts_known"] = usage.app_hosts_known;
  browser["browsers"] = text_list(usage.browsers);
  // Days, dates, time and hosts come from app visits only, so a vendor seen only on its website
  // gets its counts and browsers alone.
  if (usage.visits > 0) {
    browser["days"] = static_cast<std::int64_t>(usage.days.size());
    browser["first_seen"] = iso_date(usage.first_seen);
    browser["last_seen"] = iso_date(usage.last_seen);
    browser["seconds"] = static_cast<std::int64_t>(std::llround(usage.seconds));
    browser["hosts"] = text_list(usage.hosts);
  }
  return browser;
}

ordered_json detected_entry(const nlohmann::json& catalog, const std::vector<VendorEntry>& entries,
                            const std::string& vendor, const VendorUsage& usage, int window_days) {
  std::string category;
  // The loop does not stop at a match, so the last entry with this name gives the category; a name
  // absent from the entries gets an empty one.
  for (const VendorEntry& entry : entries) {
    if (entry.vendor == vendor) category = entry.category;
  }
  CategoryPath path = category_path(catalog, category);

  ordered_json detected;
  detected["vendor"] = vendor;
  detected["category"] = category;
  detected["path"] = path.path;
  detected["path_why"] = path.why;
  if (usage.visits > 0 || usage.website_visits > 0) detected["browser"] = browser_object(usage);
  // Website visits alone do not make a vendor used.
  detected["used"] = usage.visits > 0 || !usage.installed.empty();
  if (!usage.installed.empty()) detected["installed"] = text_list(usage.installed);
  detected["evidence"] = evidence_text(usage, window_days);
  return detected;
}

}  // namespace

// Example: 3 app visits on 2 days, app hosts known, window 30, 4000 seconds and 1 website visit
// give "3 visits to the app on 2 days in the last 30 days, last on <date>; about 1.1 hours on it;
// visited its website 1 time".
std::string evidence_text(const VendorUsage& usage, int window_days) {
  std::vector<std::string> phrases;
  if (usage.visits > 0) {
    const auto days = static_cast<std::int64_t>(usage.days.size());
    std::string phrase = std::to_string(usage.visits) + " visit" + plural(usage.visits);
    if (usage.app_hosts_known) phrase += " to the app";
    phrase += " on " + std::to_string(days) + " day" + plural(days) + " in the last " + std::to_string(window_days) +
              " days, last on " + iso_date(usage.last_seen);
    phrases.push_back(std::move(phrase));
  }
  // 360 seconds is a tenth of an hour; 5400 seconds prints as about 1.5 hours.
  if (usage.visits > 0 && usage.seconds >= 360) {
    char hours[64];
    std::snprintf(hours, sizeof hours, "%.1f", usage.seconds / 3600);
    phrases.push_back(std::string("about ") + hours + " hours on it");
  }
  if (usage.website_visits > 0) {
    std::string phrase = usage.visits == 0 ? "only " : "";
    phrase += "visited its website " + std::to_string(usage.website_visits) + " time" + plural(usage.website_visits);
    if (usage.visits == 0) phrase += " (never signed in to the app)";
    phrases.push_back(std::move(phrase));
  }
  if (!usage.installed.empty()) {
    // The set's first name is the byte-wise smallest; three names give "installed: <first> and 2
    // more".
    std::string phrase = "installed: " + *usage.installed.begin();
    if (usage.installed.size() >= 2) phrase += " and " + std::to_string(usage.installed.size() - 1) + " more";
    phrases.push_back(std::move(phrase));
  }
  return join(phrases, "; ");
}

std::vector<Session> vendor_sessions(const VendorUsage& usage) {
  // Copied so the usage stays untouched; the pairs sort by time, then by duration.
  std::vector<std::pair<double, double>> times = usage.times;
  // One file's visits usually come in time order already.
  if (!std::is_sorted(times.begin(), times.end())) std::sort(times.begin(), times.end());
  std::vector<Session> sessions;
  for (std::size_t i = 0; i < times.size();) {
    Session session;
    session.start = times[i].first;
    session.end = session.start + times[i].second;
    std::size_t next = i + 1;
    // Example: visits at 0 (60 s), 1000 (0 s) and 3000 (0 s); 1000 − 60 = 940 is within 1800, so
    // the first session takes it and ends at 1000; 3000 − 1000 = 2000 starts a second one. Two
    // sessions, of 2 visits and 1.
    while (next < times.size() && times[next].first - session.end <= session_gap_seconds) {
      // The max keeps a short later visit from pulling back the end that a longer earlier one
      // reached.
      session.end = std::max(session.end, times[next].first + times[next].second);
      ++next;
    }
    session.visits = static_cast<std::int64_t>(next - i);
    // Only the start time is looked up; without an entry the session's browser stays empty.
    auto browser = usage.browser_at.find(session.start);
    if (browser != usage.browser_at.end()) session.browser = browser->second;
    sessions.push_back(std::move(session));
    i = next;
  }
  return sessions;
}

ordered_json session_object(const std::string& vendor, const Session& session) {
  return session_object(vendor, session, iso_time(session.start));
}

std::vector<const UsageTable::value_type*> ranking(const UsageTable& usage) {
  std::vector<const UsageTable::value_type*> ranked;
  ranked.reserve(usage.size());
  for (const auto& entry : usage) ranked.push_back(&entry);
  // Most app visits first, then most installed names, then most website visits; the stable sort
  // keeps full ties in the table's byte-wise name order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto* a, const auto* b) {
    const VendorUsage& x = a->second;
    const VendorUsage& y = b->second;
    if (x.visits != y.visits) return x.visits > y.visits;
    if (x.installed.size() != y.installed.size()) return x.installed.size() > y.installed.size();
    return x.website_visits > y.website_visits;
  });
  return ranked;
}

ordered_json detection_document(const nlohmann::json& catalog, const std::vector<VendorEntry>& entries,
                                const Usage& usage, ordered_json sources, double as_of, int window_days) {
  ordered_json detected = ordered_json::array();
  // Sessions in ranking order, each with its start text, the one sort key.
  struct Pending {
    std::string start;
    // Points at a key of usage.table, which outlives every use of it here.
    const std::string* vendor;
    Session session;
  };
  std::vector<Pending> pending;
  for (const auto* entry : ranking(usage.table)) {
    const auto& [vendor, vendor_usage] = *entry;
    detected.push_back(detected_entry(catalog, entries, vendor, vendor_usage, window_days));
    for (Session& session : vendor_sessions(vendor_usage)) {
      // The start text is made once, serving both as sort key and as the session's "start" value.
      pending.push_back({iso_time(session.start), &vendor, std::move(session)});
    }
  }
  // Their places are sorted rather than the sessions themselves, which
  // would be moved again and again.
  std::vector<std::size_t> order(pending.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // With four-digit years the fixed-width text sorts as the time does; sessions starting in the
  // same second compare equal and keep the order they were gathered in.
  std::stable_sort(order.begin(), order.end(),
                   [&pending](std::size_t a, std::size_t b) { return pending[a].start < pending[b].start; });
  ordered_json sessions = ordered_json::array();
  sessions.get_ref<ordered_json::array_t&>().reserve(pending.size());
  for (std::size_t at : order) {
    Pending& item = pending[at];
    sessions.push_back(session_object(*item.vendor, item.session, std::move(item.start)));
  }

  ordered_json document;
  document["about"] = about_text;
  document["as_of"] = iso_date(as_of);
  document["window_days"] = window_days;
  document["sources"] = std::move(sources);
  document["detected"] = std::move(detected);
  document["unmatched_visits"] = usage.unmatched_visits;
  document["sessions"] = std::move(sessions);
  return document;
}

}  // namespace trelm
