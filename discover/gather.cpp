#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/batch_relay.hpp"
#include "common/ir_error.hpp"
#include "common/json_member.hpp"
#include "common/names.hpp"
#include "common/rows.hpp"
#include "common/sign_in_columns.hpp"
#include "common/utf8_path.hpp"
#include "discover/discover.hpp"
#include "discover/egress.hpp"
#include "discover/evidence.hpp"
#include "discover/statement_charges.hpp"
#include "discover/text_table.hpp"

namespace trelm {
namespace {

using nlohmann::json;

void note_day(Evidence& evidence, std::int32_t day) { evidence.latest_day = std::max(evidence.latest_day, day); }

void read_sign_in(const json& row, const VendorMatcher& matcher, Evidence& evidence) {
  const std::string app = sign_in_app(row);
  const std::string user = sign_in_user(row);
  const std::int32_t day = parse_day(sign_in_time(row));
  if (app.empty() || user.empty() || day < 0) {
    ++evidence.rows_skipped;
    return;
  }
  note_day(evidence, day);
  const CatalogVendor* vendor = matcher.match_vendor(app);
  if (vendor == nullptr) {
    ++evidence.unknown_apps[app];
    return;
  }
  ToolEvidence& tool = evidence.tools[vendor->vendor];
  tool.seen_in.insert("sign-ins");
  auto [seen, fresh] = tool.users.try_emplace(user, day);
  if (!fresh) seen->second = std::max(seen->second, day);
  std::string team = first_field(row, {"team", "department"});
  if (!team.empty()) tool.team_of[user] = std::move(team);
}

// The tools-table entry of a matched vendor, found through a slot per
// catalog position: statements match a vendor on most of their rows.
class ToolSlots {
 public:
  ToolSlots(const std::vector<CatalogVendor>& vendors, Evidence& evidence)
      : vendors_(vendors), evidence_(evidence), slots_(vendors.size(), nullptr) {}

  ToolEvidence& operator[](const CatalogVendor& vendor) {
    ToolEvidence*& slot = slots_[static_cast<std::size_t>(&vendor - vendors_.data())];
    if (slot == nullptr) slot = &evidence_.tools[vendor.vendor];
    return *slot;
  }

 private:
  const std::vector<CatalogVendor>& vendors_;
  Evidence& evidence_;
  std::vector<ToolEvidence*> slots_;
};

// The charges of one statement file. Those of a file that writes spending
// as negative numbers are turned once the whole file is read, so each tool
// remembers where this file's charges begin.
class FileCharges {
 public:
  void add(ToolEvidence& tool, const StatementCharge& charge) {
    first_of_.try_emplace(&tool, tool.charges.size());
    tool.charges.push_back(Charge{charge.day, charge.amount});
  }

  void turn_signs() {
    for (auto& [tool, first] : first_of_) {
      for (std::size_t i = first; i < tool->charges.size(); ++i) tool->charges[i].amount = -tool->charges[i].amount;
    }
  }

 private:
  std::unordered_map<ToolEvidence*, std::size_t> first_of_;
};

// What a merchant text comes to, kept for the rest of the call: a statement
// names the same few thousand merchants on hundreds of thousands of rows.
// The charges of texts that match no vendor are counted here and handed to
// the unknown-merchant counts once every statement is read.
struct MerchantMatch {
  const CatalogVendor* vendor = nullptr;
  std::uint64_t unknown_charges = 0;
};

using MerchantMatches = TextTable<MerchantMatch>;

// Charges copied out of the row reader's buffer, which holds a row's texts
// only during its visit, so that they can be matched on another thread.
class ChargeBatch {
 public:
  void add(const StatementCharge& charge) {
    rows_.push_back(Row{charge.day, charge.amount, at(charge.merchant), at(charge.currency)});
  }
  bool full() const { return rows_.size() == kRows || texts_.size() >= kTextBytes; }
  bool empty() const { return rows_.empty(); }
  void clear() {
    rows_.clear();
    texts_.clear();
  }
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const Row& row : rows_) visit(StatementCharge{text(row.merchant), text(row.currency), row.day, row.amount});
  }

 private:
  static constexpr std::size_t kRows = 4096;
  static constexpr std::size_t kTextBytes = 256 * 1024;
  struct Span {
    std::size_t at;
    std::size_t bytes;
  };
  struct Row {
    std::int32_t day;
    double amount;
    Span merchant;
    Span currency;
  };
  Span at(std::string_view text) {
    const Span span{texts_.size(), text.size()};
    texts_.append(text);
    return span;
  }
  std::string_view text(Span span) const { return std::string_view(texts_.data() + span.at, span.bytes); }

  std::vector<Row> rows_;
  std::string texts_;
};

// The currency joins the currency set, with the statement `file` the first
// time that statement names it.
void note_currency(Evidence& evidence, std::string_view currency, const std::string& file) {
  auto known = evidence.currencies.find(currency);
  if (known == evidence.currencies.end())
    known = evidence.currencies.emplace(currency, std::vector<std::string>()).first;
  std::vector<std::string>& files = known->second;
  if (files.empty() || files.back() != file) files.push_back(file);
}

// "EUR in bank.csv, paypal.csv; USD in card.csv": each currency, in byte
// order, with the statements that name it; past kCurrenciesKept, how many more.
std::string currency_places(const Evidence& evidence) {
  std::string places;
  std::size_t named = 0;
  for (const auto& [currency, files] : evidence.currencies) {
    if (named == kCurrenciesKept) {
      places += "; and " + std::to_string(evidence.currencies.size() - named) + " more";
      break;
    }
    places += (named++ == 0 ? "" : "; ") + currency + " in ";
    for (std::size_t k = 0; k < files.size(); ++k) places += (k == 0 ? "" : ", ") + files[k];
  }
  return places;
}

// The statement is read on this thread while the charges before are
// matched on the relay's: each takes about half the time.
void read_expenses(const std::filesystem::path& path, const VendorMatcher& matcher, MerchantMatches& matches,
                   ToolSlots& tools, Evidence& evidence) {
  FileCharges charges;
  const std::string file = path_utf8(path.filename());
  auto take = [&](const StatementCharge& charge) {
    if (!charge.currency.empty()) note_currency(evidence, charge.currency, file);
    note_day(evidence, charge.day);
    MerchantMatch& match = matches.find_or_add(charge.merchant, [&] {
      return MerchantMatch{matcher.match_vendor(charge.merchant), 0};
    });
    if (match.vendor == nullptr) {
      ++match.unknown_charges;
      return;
    }
    ToolEvidence& tool = tools[*match.vendor];
    if (tool.charges.empty()) tool.seen_in.insert("expenses");  // charges come from here alone
    charges.add(tool, charge);
  };
  BatchRelay<ChargeBatch> relay([&take](const ChargeBatch& batch) { batch.for_each(take); });
  const StatementReading reading = read_statement(path, [&relay](const StatementCharge& charge) {
    ChargeBatch& batch = relay.filling();
    batch.add(charge);
    if (batch.full()) relay.hand_over();
  });
  relay.finish();
  evidence.rows_skipped += reading.skipped;
  if (reading.writes_spending_negative()) charges.turn_signs();
}

void read_egress(const std::filesystem::path& path, const VendorMatcher& matcher, Evidence& evidence) {
  for (std::string& host : egress_hosts(path)) {
    host = ascii_lowered(host);
    const CatalogVendor* vendor = matcher.match_domain(host);
    if (vendor == nullptr) continue;
    ToolEvidence& tool = evidence.tools[vendor->vendor];
    tool.seen_in.insert("egress");
    tool.hosts.insert(std::move(host));
  }
}

void read_detected(const DiscoverInputs& inputs, const std::vector<CatalogVendor>& vendors, Evidence& evidence) {
  if (!inputs.detected.is_object() || vendors.empty()) return;
  const json& items = member_or(inputs.detected, "detected", Empty<json>::array);
  std::unordered_set<std::string_view> names;
  for (const CatalogVendor& vendor : vendors) names.insert(vendor.vendor);
  for (const json& item : items) {
    const std::string name = item.value("vendor", std::string());
    if (!names.contains(name)) continue;
    ToolEvidence& tool = evidence.tools[name];
    if (item.value("added", false)) {
      tool.seen_in.insert("added by you");
      const std::int32_t day = inputs.as_of.empty() ? kNoDay : parse_day(inputs.as_of);
      if (day >= 0) {
        tool.users["you"] = day;
        note_day(evidence, day);
      }
      continue;
    }
    if (item.contains("browser")) {
      const json& browser = item["browser"];
      if (integer_or(browser, "visits", std::int64_t{0}) > 0) {
        tool.seen_in.insert("browser history");
        const std::int32_t day = parse_day(browser.value("last_seen", std::string()));
        if (day >= 0) {
          auto [seen, fresh] = tool.users.try_emplace("you", day);
          if (!fresh) seen->second = std::max(seen->second, day);
          note_day(evidence, day);
        }
      } else {
        tool.seen_in.insert("its website, in browser history");
      }
    }
    if (item.contains("installed")) tool.seen_in.insert("installed apps");
  }
}

void read_deployment(const json& deployment, Evidence& evidence) {
  if (!deployment.is_object() || !deployment.contains("systems")) return;
  for (const auto& system : deployment["systems"].items()) {
    const json& value = system.value();
    if (value.contains("retired")) continue;
    evidence.declared.insert(name_key(value.value("vendor", system.key())));
  }
}

}  // namespace

Evidence gather_evidence(const DiscoverInputs& inputs, const std::vector<CatalogVendor>& vendors) {
  const VendorMatcher matcher(vendors);
  Evidence evidence;
  // Row by row: a statement may be tens of megabytes.
  for (const std::filesystem::path& path : inputs.sign_in_logs) {
    for_each_row(path, &evidence.rows_skipped, [&](const json& row) { read_sign_in(row, matcher, evidence); });
  }
  ToolSlots tools(vendors, evidence);
  MerchantMatches matches;
  for (const std::filesystem::path& path : inputs.expenses) read_expenses(path, matcher, matches, tools, evidence);
  matches.for_each([&evidence](std::string merchant, const MerchantMatch& match) {
    if (match.vendor == nullptr) evidence.unknown_merchants.emplace(std::move(merchant), match.unknown_charges);
  });
  for (const std::filesystem::path& path : inputs.egress) read_egress(path, matcher, evidence);
  read_detected(inputs, vendors, evidence);
  for (const std::string& name : inputs.exclude) evidence.tools.erase(name);
  if (evidence.currencies.size() > 1) {
    throw MixedCurrencies(
        "discover: expenses in more than one currency: convert them first, with the rate and its date: " +
        currency_places(evidence));
  }
  evidence.as_of_day = inputs.as_of.empty() ? evidence.latest_day : parse_day(inputs.as_of);
  read_deployment(inputs.deployment, evidence);
  return evidence;
}

}  // namespace trelm
