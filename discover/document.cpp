/*
 * Turns gathered evidence into the discovery document. Each tool gets one entry from tool_entry:
 * its catalog path, its cost from the paid charges, its users by team and, when seat counts are
 * given, its idle seats. A per-tool ToolTotals carries the unrounded monthly cost from cost_of
 * into seats_of and up to the summary. Entries are sorted by rounded monthly cost, highest first,
 * and unmatched merchants and apps are listed in byte order so the output does not follow hash
 * order.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "common/cents.hpp"
#include "common/json_member.hpp"
#include "common/names.hpp"
#include "discover/evidence.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

const char* const kAbout =
    "The SaaS found in what the company already has (sign-ins, expenses, egress, seats), declared or not; people "
    "counted, never named.";

// What the document's sums need from one tool besides its entry.
struct ToolTotals {
  double monthly = 0.0;  // unrounded
  // The monthly cost of the paid seats nobody used, as seats_of works it out; stays 0 without a
  // seat entry.
  double unused_seats = 0.0;
};

// The last vendor with this exact name wins when the catalog lists it twice; nullptr when none
// does.
const CatalogVendor* catalog_entry(const std::vector<CatalogVendor>& vendors, const std::string& name) {
  const CatalogVendor* found = nullptr;
  for (const CatalogVendor& vendor : vendors) {
    if (vendor.vendor == name) found = &vendor;
  }
  return found;
}

void add_path(const json& catalog, const std::string& category, ordered_json& entry) {
  const json& categories = member_or(catalog, "categories", Empty<json>::object);
  // The category must be present in the catalog's "categories" object. Any member keys besides
  // "path" and "why" travel on as "path_detail"; a missing "path" still falls back to "decide".
  if (!category.empty() && categories.is_object() && categories.contains(category)) {
    const json& member = categories[category];
    entry["path"] = member.value("path", std::string("decide"));
    entry["path_why"] = member.value("why", std::string());
    json detail = member;
    detail.erase("path");
    detail.erase("why");
    if (!detail.empty()) entry["path_detail"] = ordered_json(detail);
    return;
  }
  entry["path"] = "decide";
  // An empty category means either the vendor is not in the catalog or its catalog entry names
  // none.
  entry["path_why"] = category.empty() ? "not in the catalog: decide with the person what it's for"
                                       : "its category has no path in the catalog";
}

// NaN amounts ("nan" reads as a number) sort last so that the order stays a
// strict weak order; every other pair compares as plain numbers.
bool charge_before(const Charge& a, const Charge& b) {
  if (a.day != b.day) return a.day < b.day;
  if (std::isnan(a.amount) || std::isnan(b.amount)) return !std::isnan(a.amount) && std::isnan(b.amount);
  return a.amount < b.amount;
}

struct Cadence {
  const char* name;
  std::optional<std::int32_t> period;  // days to the next renewal
};

Cadence cadence_of(std::int64_t median_gap) {
  // The ranges are checked in this order but never overlap. Example: gaps 31, 28 and 31 sort to
  // 28, 31, 31; the middle one, 31, is monthly, and the next renewal is 30 days after the last
  // charge.
  if (median_gap >= 26 && median_gap <= 35) return {"monthly", 30};
  if (median_gap >= 350 && median_gap <= 380) return {"yearly", 365};
  if (median_gap >= 85 && median_gap <= 95) return {"quarterly", 91};
  return {"irregular", std::nullopt};
}

// Only an amount above 0, once the file's signs are turned, pays for the
// tool: a refund (below 0) or a charge of 0 pays nothing, and counted as a
// charge it would set the cadence, or make the monthly cost negative or 0 as
// the latest charge. The cost comes from the rest.
std::vector<Charge> paid_charges(const std::vector<Charge>& charges) {
  std::vector<Charge> paid;
  paid.reserve(charges.size());
  for (const Charge& charge : charges) {
    if (charge.amount > 0) paid.push_back(charge);
  }
  return paid;
}

ordered_json cost_of(std::vector<Charge> charges, double& monthly) {
  // Requires at least one charge: front and back are read unchecked. After the sort, last is the
  // latest charge, and on a tie of days the largest amount.
  std::sort(charges.begin(), charges.end(), charge_before);
  const Charge& first = charges.front();
  const Charge& last = charges.back();
  ordered_json cost = ordered_json::object();
  std::string cadence = "one charge seen";
  std::optional<std::int32_t> period;
  // Written to the caller's ToolTotals even for a single charge, so a one-charge tool adds 0 to
  // the summary while its entry shows a null monthly.
  monthly = 0.0;
  if (charges.size() > 1) {
    std::vector<std::int64_t> gaps;
    gaps.reserve(charges.size() - 1);
    for (std::size_t i = 1; i < charges.size(); ++i) {
      gaps.push_back(static_cast<std::int64_t>(charges[i].day) - charges[i - 1].day);
    }
    std::sort(gaps.begin(), gaps.end());
    // With an even count of gaps this takes the upper of the two middle ones: for gaps 20 and 40
    // it picks 40.
    const Cadence found = cadence_of(gaps[gaps.size() / 2]);
    cadence = found.name;
    period = found.period;
    if (cadence == "monthly") {
      monthly = last.amount;
    } else if (cadence == "yearly") {
      monthly = last.amount / 12.0;
    } else if (cadence == "quarterly") {
      monthly = last.amount / 3.0;
    } else {
      double sum = 0.0;
      for (const Charge& charge : charges) sum += charge.amount;
      // Every charge is spread over the span from the first to the last charge, plus 30 days.
      // Example: 100 on day 0 and 50 on day 200 give a span of 230 and 150 × 30 / 230 ≈ 19.57 a
      // month.
      const std::int64_t span = std::max<std::int64_t>(30, static_cast<std::int64_t>(last.day) - first.day + 30);
      monthly = (sum * 30.0) / static_cast<double>(span);
    }
    cost["monthly"] = round_cents(monthly);
  } else {
    cost["monthly"] = nullptr;
  }
  cost["cadence"] = cadence;
  // Counts only the paid charges handed in, not the refunds or zero rows that paid_charges
  // dropped.
  cost["charges"] = charges.size();
  cost["last_charge"] = format_day(last.day);
  if (period) {
    cost["next_renewal"] = format_day(last.day + *period);
  } else {
    cost["next_renewal"] = nullptr;
  }
  cost["basis"] = "expenses: " + std::to_string(charges.size()) + " charges; the renewal estimated from their cadence";
  return cost;
}

// The team from the tool's own sign-in rows comes before the inputs' "teams" map; a non-string or
// empty team there is ignored.
std::string team_of(const ToolEvidence& tool, const std::string& user, const json& teams) {
  auto given = tool.team_of.find(user);
  if (given != tool.team_of.end()) return given->second;
  if (teams.is_object()) {
    auto member = teams.find(user);
    if (member != teams.end() && member->is_string() && !member->get_ref<const std::string&>().empty()) {
      return member->get<std::string>();
    }
  }
  return "(no team given)";
}

// The member of `seats` for the vendor, by name key; the last in name order wins.
const json* seat_entry(const json& seats, const std::string& vendor) {
  const std::string key = name_key(vendor);
  const json* found = nullptr;
  for (auto it = seats.begin(); it != seats.end(); ++it) {
    if (name_key(it.key()) == key) found = &*it;
  }
  return found;
}

ordered_json seats_of(const json& entry, std::int64_t active, double monthly, double& unused_cost) {
  const std::int64_t paid = integer_or(entry, "paid", std::int64_t{0});
  const std::int64_t unused = std::max<std::int64_t>(0, paid - active);
  // Example: a monthly cost of 120 over 10 paid seats with 7 active gives 3 unused at 12 each, so
  // 36. With no paid seats the price is 0 and so is the idle cost.
  const double price = paid >= 1 ? monthly / static_cast<double>(paid) : 0.0;
  unused_cost = static_cast<double>(unused) * price;
  ordered_json seats = ordered_json::object();
  seats["paid"] = paid;
  seats["active"] = active;
  seats["unused"] = unused;
  seats["unused_monthly"] = round_cents(unused_cost);
  seats["basis"] =
      entry.value("basis", std::string("given")) + "; a seat's price: the monthly cost over the seats paid";
  return seats;
}

void add_users(const DiscoverInputs& inputs, const ToolEvidence& tool, std::int32_t as_of_day,
               const std::string& vendor, ToolTotals& totals, ordered_json& entry) {
  std::int64_t active = 0;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> by_team;
  for (const auto& [user, day] : tool.users) {
    // Without an as-of day nobody counts as active, though every user is still counted in "seen"
    // and in the teams.
    const bool is_active =
        as_of_day >= 0 && static_cast<std::int64_t>(as_of_day) - day <= static_cast<std::int64_t>(inputs.window_days);
    // The pair holds the users seen first, then those of them who are active.
    std::pair<std::int64_t, std::int64_t>& team = by_team[team_of(tool, user, inputs.teams)];
    ++team.first;
    if (is_active) {
      ++team.second;
      ++active;
    }
  }
  ordered_json users = ordered_json::object();
  users["seen"] = tool.users.size();
  users["active"] = active;
  users["active_means"] = "signed in within " + std::to_string(inputs.window_days) + " days of " +
                          (as_of_day >= 0 ? format_day(as_of_day) : std::string("?"));
  ordered_json teams = ordered_json::object();
  for (const auto& [name, counts] : by_team) {
    ordered_json team = ordered_json::object();
    team["users"] = counts.first;
    team["active"] = counts.second;
    teams[name] = std::move(team);
  }
  users["by_team"] = std::move(teams);
  users["basis"] = "sign-in logs (people counted, never named)";
  entry["users"] = std::move(users);

  if (!inputs.seats.is_object()) return;
  // totals.monthly must already hold this tool's cost here, which is why tool_entry calls cost_of
  // before add_users.
  if (const json* seat = seat_entry(inputs.seats, vendor)) {
    entry["seats"] = seats_of(*seat, active, totals.monthly, totals.unused_seats);
  }
}

ordered_json tool_entry(const DiscoverInputs& inputs, const std::vector<CatalogVendor>& vendors,
                        const Evidence& evidence, const std::string& vendor, const ToolEvidence& tool,
                        ToolTotals& totals) {
  const CatalogVendor* listed = catalog_entry(vendors, vendor);
  const std::string category = listed != nullptr ? listed->category : std::string();
  ordered_json entry = ordered_json::object();
  entry["vendor"] = vendor;
  entry["category"] = category;
  add_path(inputs.catalog, category, entry);
  entry["seen_in"] = tool.seen_in;
  // Declared when the deployment names the vendor under the same name key; retired systems were
  // left out while gathering.
  entry["declared"] = evidence.declared.contains(name_key(vendor));
  std::vector<Charge> paid = paid_charges(tool.charges);
  if (!paid.empty()) entry["cost"] = cost_of(std::move(paid), totals.monthly);
  if (!tool.users.empty()) add_users(inputs, tool, evidence.as_of_day, vendor, totals, entry);
  if (!tool.hosts.empty()) entry["hosts"] = tool.hosts;
  return entry;
}

using Counts = std::unordered_map<std::string, std::uint64_t>;

// Pointers into the map, valid only while the counts live; std::string's < gives plain byte order.
std::vector<const Counts::value_type*> in_byte_order(const Counts& counts) {
  std::vector<const Counts::value_type*> sorted;
  sorted.reserve(counts.size());
  for (const Counts::value_type& entry : counts) sorted.push_back(&entry);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  return sorted;
}

ordered_json unknown_entries(const Evidence& evidence) {
  ordered_json unknown = ordered_json::array();
  // Merchants come first, then apps, each group in its own byte order.
  for (const auto* counted : in_byte_order(evidence.unknown_merchants)) {
    const auto& [merchant, count] = *counted;
    ordered_json entry = ordered_json::object();
    entry["merchant"] = merchant;
    entry["charges"] = count;
    entry["so"] = "a vendor not in the catalog, or not software: check";
    unknown.push_back(std::move(entry));
  }
  for (const auto* counted : in_byte_order(evidence.unknown_apps)) {
    const auto& [app, count] = *counted;
    ordered_json entry = ordered_json::object();
    entry["app"] = app;
    entry["sign_ins"] = count;
    entry["so"] = "a vendor not in the catalog: check";
    unknown.push_back(std::move(entry));
  }
  return unknown;
}

}  // namespace

ordered_json discovery_document(const DiscoverInputs& inputs, const std::vector<CatalogVendor>& vendors,
                                const Evidence& evidence, bool list_unknown) {
  struct Built {
    ordered_json entry;
    double sort_key;
  };
  std::vector<Built> built;
  built.reserve(evidence.tools.size());
  double monthly_sum = 0.0;
  double unused_sum = 0.0;
  std::size_t undeclared = 0;
  for (const auto& [vendor, tool] : evidence.tools) {
    ToolTotals totals;
    ordered_json entry = tool_entry(inputs, vendors, evidence, vendor, tool, totals);
    monthly_sum += totals.monthly;
    unused_sum += totals.unused_seats;
    // Counted before the entry is moved into the sort list, so each tool is counted exactly once.
    if (!entry["declared"].get<bool>()) ++undeclared;
    // The entry's cost.monthly, or 0 without one: cost_of leaves the total at
    // 0 for a single charge, and round_cents is how the entry got its figure.
    const double sort_key = round_cents(totals.monthly);
    built.push_back(Built{std::move(entry), sort_key});
  }
  // A NaN cost (from a "nan" amount) sorts last: compared as a plain number
  // it would be "equal" to every cost and break the order for the others.
  std::stable_sort(built.begin(), built.end(), [](const Built& a, const Built& b) {
    if (std::isnan(a.sort_key) || std::isnan(b.sort_key)) return !std::isnan(a.sort_key) && std::isnan(b.sort_key);
    return a.sort_key > b.sort_key;
  });

  ordered_json tools = ordered_json::array();
  for (Built& tool : built) tools.push_back(std::move(tool.entry));

  ordered_json summary = ordered_json::object();
  summary["tools"] = tools.size();
  summary["undeclared"] = undeclared;
  // The unrounded costs are summed and then rounded once, so this may differ by a cent or so from
  // the sum of the entries' rounded figures.
  summary["monthly_spend"] = round_cents(monthly_sum);
  summary["unused_seats_monthly"] = round_cents(unused_sum);
  summary["rows_skipped"] = evidence.rows_skipped;

  ordered_json document = ordered_json::object();
  document["about"] = kAbout;
  if (evidence.as_of_day >= 0) {
    document["as_of"] = format_day(evidence.as_of_day);
  } else {
    document["as_of"] = nullptr;
  }
  // gather_evidence refuses more than one currency, so this is the only one; it is empty when no
  // statement names a currency.
  document["currency"] = evidence.currencies.empty() ? std::string() : evidence.currencies.begin()->first;
  document["summary"] = std::move(summary);
  document["tools"] = std::move(tools);
  document["unknown"] = list_unknown ? unknown_entries(evidence) : ordered_json::array();
  return document;
}

}  // namespace trelm
