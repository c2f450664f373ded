#include <algorithm>
#include <cmath>
#include <cstdio>

#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;

constexpr const char* about_text =
    "Software found on this computer: browser history (hosts and times only) and installed apps, matched to the "
    "vendor catalog. Read here; nothing was sent anywhere. Sites that aren't a catalog vendor are only counted.";

// Two app visits belong to one session when the later starts at most this
// long after the session so far has ended.
constexpr double session_gap_seconds = 1800;

const char* plural(std::int64_t n) { return n == 1 ? "" : "s"; }

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

ordered_json text_list(const std::set<std::string>& texts) {
  ordered_json list = ordered_json::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

bool start_less(const ordered_json& a, const ordered_json& b) {
  return a.at("start").get_ref<const std::string&>() < b.at("start").get_ref<const std::string&>();
}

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
  detected["used"] = usage.visits > 0 || !usage.installed.empty();
  if (!usage.installed.empty()) detected["installed"] = text_list(usage.installed);
  detected["evidence"] = evidence_text(usage, window_days);
  return detected;
}

}  // namespace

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
    std::string phrase = "installed: " + *usage.installed.begin();
    if (usage.installed.size() >= 2) phrase += " and " + std::to_string(usage.installed.size() - 1) + " more";
    phrases.push_back(std::move(phrase));
  }
  return join(phrases, "; ");
}

std::vector<ordered_json> vendor_sessions(const std::string& vendor, const VendorUsage& usage) {
  std::vector<std::pair<double, double>> times = usage.times;
  std::sort(times.begin(), times.end());
  std::vector<ordered_json> sessions;
  for (std::size_t i = 0; i < times.size();) {
    const double start = times[i].first;
    double end = start + times[i].second;
    std::size_t next = i + 1;
    while (next < times.size() && times[next].first - end <= session_gap_seconds) {
      end = std::max(end, times[next].first + times[next].second);
      ++next;
    }
    auto browser = usage.browser_at.find(start);
    ordered_json session;
    session["vendor"] = vendor;
    session["start"] = iso_time(start);
    session["end"] = iso_time(end);
    session["seconds"] = static_cast<std::int64_t>(std::llround(end - start));
    session["visits"] = static_cast<std::int64_t>(next - i);
    session["browser"] = browser != usage.browser_at.end() ? browser->second : std::string();
    sessions.push_back(std::move(session));
    i = next;
  }
  return sessions;
}

std::vector<std::pair<std::string, const VendorUsage*>> ranking(const UsageTable& usage) {
  std::vector<std::pair<std::string, const VendorUsage*>> ranked;
  for (const auto& [vendor, vendor_usage] : usage) ranked.emplace_back(vendor, &vendor_usage);
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    const VendorUsage& x = *a.second;
    const VendorUsage& y = *b.second;
    if (x.visits != y.visits) return x.visits > y.visits;
    if (x.installed.size() != y.installed.size()) return x.installed.size() > y.installed.size();
    return x.website_visits > y.website_visits;
  });
  return ranked;
}

ordered_json detection_document(const nlohmann::json& catalog, const std::vector<VendorEntry>& entries,
                                const Usage& usage, ordered_json sources, double as_of, int window_days) {
  ordered_json detected = ordered_json::array();
  std::vector<ordered_json> sessions;
  for (const auto& [vendor, vendor_usage] : ranking(usage.table)) {
    detected.push_back(detected_entry(catalog, entries, vendor, *vendor_usage, window_days));
    for (ordered_json& session : vendor_sessions(vendor, *vendor_usage)) sessions.push_back(std::move(session));
  }
  std::stable_sort(sessions.begin(), sessions.end(), start_less);

  ordered_json document;
  document["about"] = about_text;
  document["as_of"] = iso_date(as_of);
  document["window_days"] = window_days;
  document["sources"] = std::move(sources);
  document["detected"] = std::move(detected);
  document["unmatched_visits"] = usage.unmatched_visits;
  document["sessions"] = ordered_json::array();
  for (ordered_json& session : sessions) document["sessions"].push_back(std::move(session));
  return document;
}

}  // namespace trelm
