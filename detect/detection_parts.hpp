// The pieces of detect, over visits and program names already read: the
// catalog's vendor entries, the time base, the host index, the two matching
// passes that fill the usage table, and the document built from that table.
// detect() reads the sources and strings these together; tests call them
// directly. Every function works on its arguments only, so calls on
// different data are safe from several threads.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "detect/history.hpp"

namespace trelm {

struct VendorEntry {
  std::string vendor;
  std::string category;
  std::vector<std::string> domains;
  std::vector<std::string> apps;  // name patterns; the vendor name when the catalog gives none
  std::vector<std::string> app_hosts;
};

// The catalog's "vendors", in catalog order. Throws the JSON library's type
// errors when the catalog or an entry has the wrong shape.
std::vector<VendorEntry> vendor_entries(const nlohmann::json& catalog);

// The as-of time: the last second (23:59:59 UTC) of the day `as_of` names
// when it reads as three integers Y-M-D, else `clock_seconds`.
double as_of_time(const std::string& as_of, double clock_seconds);

// The UTC day number of a time in seconds since 1970 (times before 1970 fall
// on the day before it).
long long utc_day(double t);

// Finds the first vendor in catalog order whose domain a host matches,
// without walking every domain: each domain maps to the first entry that
// lists it, and a host has only a few suffixes to look up. The suffixes'
// hashes come from one pass over the host from its end, and the table is
// open-addressed, because this runs once for each of a million visits.
class HostIndex {
 public:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  explicit HostIndex(const std::vector<VendorEntry>& entries);

  // Index into the entries, or `none`.
  std::size_t vendor_of(std::string_view host) const;

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::size_t entry = none;  // none: the slot is free
    std::string domain;
  };
  std::size_t find(std::uint64_t hash, std::string_view suffix) const;

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

struct VendorUsage {
  std::int64_t visits = 0;  // app visits
  std::int64_t website_visits = 0;
  bool app_hosts_known = false;
  double seconds = 0;
  double first_seen = 1e18;
  double last_seen = -1;
  std::set<std::string> days;                    // iso_date of each app visit
  std::set<std::string> hosts;                   // hosts of app visits
  std::set<std::string> browsers;                // browsers of every matched visit
  std::set<std::string> installed;               // matched program names, as read
  std::vector<std::pair<double, double>> times;  // (time, duration) per app visit, in reading order
  // The browser of the app visits at each time that can start a session (one
  // that starts a session among its own file's visits); the last file read
  // wins. A session of all the files starts at such a time, and the last file
  // with a visit at that time holds it, so nothing else is ever looked up.
  std::map<double, std::string> browser_at;
};

// A visit joins the session when it starts at most this long after the
// session's end so far.
inline constexpr double session_gap_seconds = 1800;

// Vendor name to its usage, names in byte-wise order.
using UsageTable = std::map<std::string, VendorUsage>;

struct Usage {
  UsageTable table;
  std::int64_t unmatched_visits = 0;
};

// Matches the visits of history files into the usage table as they are
// read, one file after another, without holding them: each distinct host is
// matched once, and its vendor and kind (app or website) are remembered.
// Visits after `as_of` are counted as read but not matched. Feeding the same
// visits gives the same table as match_visits.
class VisitMatcher final : public VisitSink {
 public:
  VisitMatcher(const std::vector<VendorEntry>& entries, const HostIndex& index, double as_of, Usage& usage);

  // The visits from here on are of this browser.
  void start_file(std::string browser);
  void visit(double time, double duration, std::string_view host) override;
  // Ends the file and returns how many of its visits matched a vendor. With
  // `table_order`, the file's visits are put back in time order first (see
  // HistoryPass), so that the table is what a read in time order gives.
  std::int64_t end_file(bool table_order);
  // Visits given since start_file.
  std::int64_t visits_read() const { return read_; }

 private:
  struct HostMatch {
    std::size_t entry = HostIndex::none;
    bool app = false;
    bool recorded = false;  // already in its vendor's hosts
  };
  // The distinct hosts seen, at fixed addresses, found through an
  // open-addressed table of their hashes: one look-up per visit.
  struct HostRecord {
    std::string host;
    std::size_t hash = 0;
    HostMatch match;
  };
  // What one entry gathered in the current file.
  struct Recent {
    VendorUsage* usage = nullptr;
    bool browser_added = false;
    long long day = LLONG_MIN;    // of the last app visit
    std::vector<long long> days;  // every day of the file's app visits, in no order
    std::size_t first_time = 0;   // where the file's visits start in usage->times
  };

  HostMatch& match_of(std::string_view host);

  const std::vector<VendorEntry>& entries_;
  const HostIndex& index_;
  double as_of_;
  Usage& usage_;
  std::string browser_;
  std::deque<HostRecord> records_;
  std::vector<HostRecord*> slots_ = std::vector<HostRecord*>(1024);  // a power of two, at most half full
  HostRecord* last_ = nullptr;
  std::vector<Recent> recent_;
  std::vector<std::size_t> touched_;  // entries with a Recent in this file
  std::int64_t read_ = 0;
  std::int64_t matched_ = 0;
};

// Matches one history file's visits (those up to `as_of`) and returns how
// many matched a vendor.
std::int64_t match_visits(const std::vector<VendorEntry>& entries, const HostIndex& index,
                          const std::vector<Visit>& visits, const std::string& browser, double as_of, Usage& usage);

// True when `pattern` occurs in `name` as a whole word, ASCII case folded.
bool name_matches(std::string_view name, std::string_view pattern);

// Matches installed program names and returns how many matched a vendor.
std::int64_t match_names(const std::vector<VendorEntry>& entries, const std::vector<std::string>& names,
                         UsageTable& usage);

// The one-line evidence of a vendor's usage.
std::string evidence_text(const VendorUsage& usage, int window_days);

struct Session {
  double start = 0;
  double end = 0;
  std::int64_t visits = 0;
  std::string browser;  // of the visit that starts it
};

// The vendor's app visits cut into sessions, in time order.
std::vector<Session> vendor_sessions(const VendorUsage& usage);

// A session as the document writes it.
nlohmann::ordered_json session_object(const std::string& vendor, const Session& session);

// The usage table's entries, most used first; they point into `usage`.
std::vector<const UsageTable::value_type*> ranking(const UsageTable& usage);

// The whole detection document.
nlohmann::ordered_json detection_document(const nlohmann::json& catalog, const std::vector<VendorEntry>& entries,
                                          const Usage& usage, nlohmann::ordered_json sources, double as_of,
                                          int window_days);

}  // namespace trelm
