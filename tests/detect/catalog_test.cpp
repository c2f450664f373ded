/*
 * Checks the built-in vendor catalog text, catalog_json, against the layout and contents that
 * detection depends on. Each test parses it with nlohmann::ordered_json, so key and array order
 * follow the text, and some tests also split it into lines to check that each category or vendor
 * sits on one line. The helpers list an object's keys, count a name's labels, test the host-name
 * character set, and replay the first-match lookup with host_matches, so the tests can predict
 * which vendor a host goes to. The tests pin exact counts per category, chosen texts and
 * catalog-wide totals, so an edit to the catalog must update these expectations with it.
 */
#include "detect/catalog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/names.hpp"
#include "detect/detect.hpp"

namespace trelm {
namespace {

// The catalog with its keys in the order the text writes them, as the tests read it.
using TextOrderedJson = nlohmann::ordered_json;

// Parses the text again on every call, so each test gets its own copy. Non-const operator[] adds a
// null member for a missing key, and those additions stay inside one test. Malformed text throws
// nlohmann's parse_error and fails the test that called it.
TextOrderedJson parse_catalog() { return TextOrderedJson::parse(catalog_json); }

// The catalog's text, line by line, without the line feeds.
std::vector<std::string> catalog_lines() {
  std::vector<std::string> lines;
  std::string_view rest = catalog_json;
  while (!rest.empty()) {
    // When no line feed is left, find gives npos, and substr(0, npos) takes the rest, so a last
    // line without a line feed is still kept.
    std::size_t end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    // Drops the line and its line feed, or everything when none is left, which ends the loop. For
    // example, "a\nb\n" gives {"a", "b"} with no empty entry after the final line feed.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return lines;
}

// Collects the keys in the order ordered_json keeps from the text, so comparing the vector checks
// presence and order together.
std::vector<std::string> keys_of(const TextOrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// The plain first-match rule both matchers use: catalog order decides, never the longest domain.
std::string first_match(const TextOrderedJson& catalog, std::string_view host) {
  // Returns the first vendor, in array order, that has a domain host_matches accepts, or an empty
  // string when none does. A later vendor whose domain lies under an earlier vendor's domain never
  // wins such hosts.
  for (const TextOrderedJson& vendor : catalog["vendors"]) {
    for (const TextOrderedJson& domain : vendor["domains"]) {
      if (host_matches(host, domain.get<std::string>())) return vendor["vendor"].get<std::string>();
    }
  }
  return "";
}

std::size_t label_count(std::string_view name) {
  // There is one label more than there are dots: "app.example.com" has two dots and so three
  // labels. An empty name still counts as one.
  std::size_t labels = 1;
  for (char c : name) labels += c == '.' ? 1 : 0;
  return labels;
}

bool is_host_name(std::string_view name) {
  // Rejects an empty name, a leading or trailing dot, and any empty label between dots, so "a..b",
  // ".a" and "a." all fail.
  if (name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string_view::npos)
    return false;
  for (char c : name) {
    // Only lowercase ASCII letters, digits, hyphens and dots pass. Any uppercase letter fails, so
    // catalog hosts must be written in lowercase.
    bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

TEST(Catalog, TextIsAsciiWithOneCategoryOrVendorPerLine) {
  // The cast to unsigned char stops bytes of 128 and above from reading as negative numbers and
  // slipping under the bound.
  for (char c : catalog_json) ASSERT_LT(static_cast<unsigned char>(c), 128u);
  ASSERT_TRUE(catalog_json.ends_with("\n"));

  const TextOrderedJson catalog = parse_catalog();
  const std::size_t categories = catalog["categories"].size();
  const std::size_t vendors = catalog["vendors"].size();
  const std::vector<std::string> lines = catalog_lines();
  // Eight framing lines (the three before the categories opener at index 3, that opener, its
  // closer, the vendors opener and two closing lines) plus one line per category and one per
  // vendor. With the 34 categories the next test lists and the 202 vendors its vendor column adds
  // up to, the text has 244 lines.
  ASSERT_EQ(lines.size(), 8u + categories + vendors);
  EXPECT_EQ(lines[3], "  \"categories\": {");
  EXPECT_EQ(lines[4 + categories], "  },");
  EXPECT_EQ(lines[5 + categories], "  \"vendors\": [");
  for (std::size_t i = 0; i < categories; ++i) {
    std::string line = lines[4 + i];
    if (line.ends_with(",")) line.pop_back();
    // Without its trailing comma and wrapped in braces, a category line must parse as an object of
    // exactly one member. So no category spans two lines, and no line holds two categories.
    TextOrderedJson entry = TextOrderedJson::parse("{" + line + "}");
    EXPECT_EQ(entry.size(), 1u) << line;
  }
  for (std::size_t i = 0; i < vendors; ++i) {
    std::string line = lines[6 + categories + i];
    // Each vendor line starts with this exact four-space indent and opening key, the same prefix
    // VendorsInCatalogOrder searches for.
    EXPECT_TRUE(line.starts_with("    {\"vendor\": ")) << line;
    if (line.ends_with(",")) line.pop_back();
    EXPECT_TRUE(TextOrderedJson::parse(line).is_object()) << line;
  }
}

TEST(Catalog, TopLevelMembersInOrder) {
  TextOrderedJson catalog = parse_catalog();
  // Compares the key order as well as the keys themselves, since the text is read with its order
  // kept.
  EXPECT_EQ(keys_of(catalog), (std::vector<std::string>{"about", "catalog_version", "categories", "vendors"}));
  EXPECT_EQ(catalog["catalog_version"], "0.1");
  ASSERT_TRUE(catalog["about"].is_string());
  // The about text must mention the build path somewhere.
  EXPECT_NE(catalog["about"].get<std::string>().find("build"), std::string::npos);
  ASSERT_TRUE(catalog["categories"].is_object());
  ASSERT_TRUE(catalog["vendors"].is_array());
}

TEST(Catalog, EveryCategoryHasItsPathAndItsParts) {
  struct Case {
    const char* id;
    const char* path;
    std::size_t records, must_do, accept;
    std::size_t vendors, domains, app_hosts;
  };
  // Cases must follow the categories object's key order, so a new category goes in at its own
  // place here. records, must_do and accept are list lengths, and they are zero for any path other
  // than build. vendors, domains and app_hosts are totals over the vendors that name that
  // category, so a change to any vendor line moves them.
  const Case cases[] = {
      {"crm", "build", 4, 5, 3, 15, 23, 23},
      {"forms", "build", 2, 4, 2, 8, 9, 3},
      {"scheduling", "build", 3, 4, 2, 9, 11, 6},
      {"projects", "build", 3, 4, 2, 11, 14, 11},
      {"helpdesk", "build", 2, 3, 2, 9, 15, 8},
      {"docs", "build", 2, 4, 2, 5, 6, 3},
      {"database", "build", 1, 3, 2, 1, 1, 1},
      {"marketing", "build", 2, 3, 2, 9, 12, 9},
      {"ai", "consolidate", 0, 0, 0, 10, 12, 9},
      {"payments", "keep", 0, 0, 0, 8, 11, 5},
      {"accounting", "keep", 0, 0, 0, 11, 12, 15},
      {"signatures", "keep", 0, 0, 0, 4, 6, 4},
      {"commerce", "keep", 0, 0, 0, 4, 6, 5},
      {"chat", "keep", 0, 0, 0, 3, 5, 2},
      {"messaging", "keep", 0, 0, 0, 4, 5, 4},
      {"email", "keep", 0, 0, 0, 4, 6, 6},
      {"files", "keep", 0, 0, 0, 3, 4, 3},
      {"development", "keep", 0, 0, 0, 16, 25, 10},
      {"platform", "keep", 0, 0, 0, 3, 4, 0},
      {"creative", "keep", 0, 0, 0, 6, 7, 2},
      {"design", "keep", 0, 0, 0, 5, 7, 1},
      {"presentations", "keep", 0, 0, 0, 4, 4, 0},
      {"ide", "keep", 0, 0, 0, 2, 3, 0},
      {"meetings", "keep", 0, 0, 0, 4, 6, 2},
      {"office", "keep", 0, 0, 0, 2, 14, 10},
      {"automation", "build", 2, 3, 2, 5, 7, 6},
      {"time_tracking", "build", 2, 3, 2, 4, 5, 4},
      {"hr", "keep", 0, 0, 0, 2, 2, 1},
      {"payroll", "keep", 0, 0, 0, 4, 4, 6},
      {"analytics", "keep", 0, 0, 0, 8, 9, 6},
      {"security", "keep", 0, 0, 0, 4, 7, 3},
      {"website", "keep", 0, 0, 0, 7, 9, 5},
      {"video", "keep", 0, 0, 0, 3, 3, 1},
      {"social", "keep", 0, 0, 0, 5, 6, 3},
  };
  TextOrderedJson catalog = parse_catalog();
  const TextOrderedJson& categories = catalog["categories"];
  ASSERT_EQ(categories.size(), std::size(cases));

  std::size_t index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The category at this position must have the case's id, so reordering the catalog's
    // categories fails here.
    ASSERT_EQ(keys_of(categories).at(index++), c.id);
    const TextOrderedJson& entry = categories[c.id];
    EXPECT_EQ(entry["path"], c.path);
    ASSERT_TRUE(entry["why"].is_string());
    std::string why = entry["why"].get<std::string>();
    ASSERT_FALSE(why.empty());
    // The why text must start with a lowercase ASCII letter.
    EXPECT_TRUE(why.front() >= 'a' && why.front() <= 'z') << why;

    if (std::string_view(c.path) == "build") {
      // A build category holds exactly these five keys in this order. Every other path holds
      // exactly path, why and integrate.
      EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"path", "why", "records", "must_do", "accept"}));
      EXPECT_EQ(entry["records"].size(), c.records);
      EXPECT_EQ(entry["must_do"].size(), c.must_do);
      EXPECT_EQ(entry["accept"].size(), c.accept);
      for (const char* list : {"records", "must_do", "accept"}) {
        // Each list may hold no empty string.
        for (const TextOrderedJson& text : entry[list]) EXPECT_FALSE(text.get<std::string>().empty()) << list;
      }
    } else {
      EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"path", "why", "integrate"}));
      EXPECT_FALSE(entry["integrate"].get<std::string>().empty());
    }

    std::size_t vendors = 0, domains = 0, app_hosts = 0;
    for (const TextOrderedJson& vendor : catalog["vendors"]) {
      // Every vendor is scanned once per category. A vendor without app_hosts adds nothing to that
      // total.
      if (vendor["category"] != c.id) continue;
      ++vendors;
      domains += vendor["domains"].size();
      if (vendor.contains("app_hosts")) app_hosts += vendor["app_hosts"].size();
    }
    EXPECT_EQ(vendors, c.vendors);
    EXPECT_EQ(domains, c.domains);
    EXPECT_EQ(app_hosts, c.app_hosts);
  }
}

TEST(Catalog, CategoryTextsAreTheReportsOwnWords) {
  struct Case {
    const char* id;
    const char* key;
    std::size_t item;  // the element of a list; ignored for a text
    const char* text;
  };
  const Case cases[] = {
      {"crm", "why", 0, "customer records, a pipeline and notes: plain records and a workflow your own software holds"},
      {"crm", "must_do", 4,
       "import the old CRM's export without losing a field: unknown fields go into a notes field, never dropped"},
      {"database", "records", 0,
       "one table per sheet or base table, one column per field, types kept (text, number, date, choice, link)"},
      {"marketing", "why", 0,
       "lists and campaigns: your own software can hold the lists; sending stays on a kept email service"},
      {"time_tracking", "accept", 1, "a week's report matches the old tool's"},
      {"ai", "integrate", 0, "Keep one subscription: it's the assistant that builds and maintains this app."},
      {"payments", "integrate", 0,
       "Listen to its webhooks (payment succeeded, refunded, disputed) and record the outcome on the matching "
       "record; create charges or invoices only through its official API; never store card numbers."},
      {"creative", "why", 0, "visual and creative work (images, video, layout): generated code can't replace it"},
      {"social", "integrate", 0,
       "No integration needed, unless posts should start from the app: then through the tool's API."},
  };
  TextOrderedJson catalog = parse_catalog();
  for (const Case& c : cases) {
    const TextOrderedJson& value = catalog["categories"][c.id][c.key];
    // When the member is a list, item picks one element. A plain text member is compared whole,
    // and item is ignored.
    const TextOrderedJson& text = value.is_array() ? value.at(c.item) : value;
    // Texts are compared exactly, punctuation and letter case included.
    EXPECT_EQ(text, c.text) << c.id << " " << c.key;
  }
}

// The order of the vendors is part of the catalog's meaning (the first match
// wins), so the parsed list must keep the text's order: the vendors' names
// read line by line from the text, in the parse's order.
TEST(Catalog, VendorsInCatalogOrder) {
  std::vector<std::string> names;
  for (const std::string& line : catalog_lines()) {
    if (!line.starts_with("    {\"vendor\": ")) continue;
    // Cuts the trailing comma before parsing, since the last vendor line has none. The vendor
    // value converts to a string as it is pushed.
    names.push_back(TextOrderedJson::parse(line.ends_with(",") ? line.substr(0, line.size() - 1) : line)["vendor"]);
  }
  const TextOrderedJson catalog = parse_catalog();
  const TextOrderedJson& vendors = catalog["vendors"];
  ASSERT_FALSE(names.empty());
  ASSERT_EQ(vendors.size(), names.size());
  // In the failure message, rows are counted from one.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(vendors[i]["vendor"], names[i]) << "row " << i + 1;
}

TEST(Catalog, VendorEntriesKeepEveryInvariant) {
  TextOrderedJson catalog = parse_catalog();
  const TextOrderedJson& categories = catalog["categories"];
  const std::vector<std::string> key_order = {"vendor", "category", "domains", "app_hosts", "apps"};

  std::set<std::string> names, domains, app_hosts;
  std::size_t domain_count = 0, app_host_count = 0, with_app_hosts = 0, app_host_is_domain = 0;
  std::size_t with_apps = 0, empty_apps = 0;
  for (const TextOrderedJson& vendor : catalog["vendors"]) {
    std::string name = vendor.value("vendor", "");
    SCOPED_TRACE(name);
    ASSERT_FALSE(name.empty());
    // Names are compared after ascii_lowered, so two names that differ only in letter case count
    // as a duplicate.
    EXPECT_TRUE(names.insert(ascii_lowered(name)).second) << "name listed twice";

    std::vector<std::string> keys = keys_of(vendor);
    std::size_t at = 0;
    // at only moves forward, so each key must stand at or after the previous key's place in
    // key_order. For keys vendor, domains, category, the search for category starts past domains
    // and runs off the end, and so does the search for any unknown key.
    for (const std::string& key : keys) {
      while (at < key_order.size() && key_order[at] != key) ++at;
      EXPECT_LT(at, key_order.size()) << "key " << key << " unknown or out of order";
    }
    ASSERT_TRUE(vendor.contains("category") && vendor.contains("domains"));
    ASSERT_TRUE(vendor["category"].is_string());
    EXPECT_TRUE(categories.contains(vendor["category"].get<std::string>()));

    ASSERT_TRUE(vendor["domains"].is_array());
    ASSERT_FALSE(vendor["domains"].empty());
    std::vector<std::string> own;
    for (const TextOrderedJson& value : vendor["domains"]) {
      std::string domain = value.get<std::string>();
      EXPECT_TRUE(is_host_name(domain)) << domain;
      // Each domain needs two to four labels: a single top-level label fails, and so does a
      // five-label host.
      EXPECT_GE(label_count(domain), 2u) << domain;
      EXPECT_LE(label_count(domain), 4u) << domain;
      // This set is shared by all vendors, so a domain may belong to one vendor only.
      EXPECT_TRUE(domains.insert(domain).second) << domain << " listed twice";
      own.push_back(domain);
      ++domain_count;
    }

    if (vendor.contains("app_hosts")) {
      ASSERT_TRUE(vendor["app_hosts"].is_array());
      ASSERT_FALSE(vendor["app_hosts"].empty());
      ++with_app_hosts;
      for (const TextOrderedJson& value : vendor["app_hosts"]) {
        std::string host = value.get<std::string>();
        EXPECT_TRUE(is_host_name(host)) << host;
        EXPECT_TRUE(app_hosts.insert(host).second) << host << " listed twice";
        bool under_own = false;
        for (const std::string& domain : own) under_own = under_own || host_matches(host, domain);
        // An app host must lie under one of the same vendor's own domains, as host_matches
        // decides. It may also equal one of them.
        EXPECT_TRUE(under_own) << host << " lies under none of the vendor's domains";
        // Counts app hosts that are exactly one of their vendor's domains; the total is checked
        // below.
        for (const std::string& domain : own) app_host_is_domain += host == domain ? 1 : 0;
        ++app_host_count;
      }
    }

    if (vendor.contains("apps")) {
      ASSERT_TRUE(vendor["apps"].is_array());
      ++with_apps;
      empty_apps += vendor["apps"].empty() ? 1 : 0;
      // An apps list may be empty, but no pattern in it may be.
      for (const TextOrderedJson& pattern : vendor["apps"]) EXPECT_FALSE(pattern.get<std::string>().empty());
    }
  }
  EXPECT_EQ(names.size(), catalog["vendors"].size()) << "a name listed twice";
  EXPECT_EQ(domains.size(), domain_count) << "a domain listed twice";
  EXPECT_EQ(app_hosts.size(), app_host_count) << "an app host listed twice";
  // These are exact totals over the whole catalog: 127 vendors with app hosts, 38 app hosts equal
  // to a domain, 58 vendors with an apps key, and 50 of those with an empty list.
  EXPECT_EQ(with_app_hosts, 127u);
  EXPECT_EQ(app_host_is_domain, 38u);
  EXPECT_EQ(with_apps, 58u);
  EXPECT_EQ(empty_apps, 50u);
}

TEST(Catalog, OnlyDropboxSignLiesUnderAnotherVendorsDomain) {
  TextOrderedJson catalog = parse_catalog();
  std::vector<std::string> shadowed;
  for (const TextOrderedJson& vendor : catalog["vendors"]) {
    for (const TextOrderedJson& domain : vendor["domains"]) {
      // Looks up each domain as a host. When the first match is another vendor, that domain is
      // shadowed and is recorded as "name -> owner".
      std::string owner = first_match(catalog, domain.get<std::string>());
      if (owner != vendor["vendor"]) shadowed.push_back(vendor["vendor"].get<std::string>() + " -> " + owner);
    }
  }
  // Exactly one shadowed pair is allowed. Adding a vendor whose domain lies under an earlier
  // vendor's domain changes this list.
  EXPECT_EQ(shadowed, (std::vector<std::string>{"Dropbox Sign -> Dropbox"}));
}

TEST(Catalog, InstalledProgramPatterns) {
  struct Case {
    const char* vendor;
    bool present;
    std::vector<std::string> apps;
  };
  // present tells whether the apps key exists at all. A present key with an empty list is a
  // different case from no key.
  const Case cases[] = {
      {"Square", true, {}},
      {"Slack", false, {}},
      {"Dropbox Sign", true, {}},
      {"Atlassian", true, {"Jira", "Confluence"}},
      {"Lucid", true, {"Lucidchart"}},
      {"Google Workspace", true, {"Google Drive", "Google Docs"}},
      {"Microsoft Teams", true, {"Microsoft Teams"}},
      {"GoTo", true, {"GoTo Meeting", "GoTo"}},
      {"Acuity Scheduling", true, {"Acuity"}},
      {"Proton", true, {"Proton Mail", "Proton Drive", "Proton Pass"}},
      {"Box", true, {"Box Drive"}},
  };
  TextOrderedJson catalog = parse_catalog();
  std::map<std::string, TextOrderedJson> by_name;
  std::size_t non_empty = 0;
  for (const TextOrderedJson& vendor : catalog["vendors"]) {
    // by_name keeps the last vendor of each name. The invariant test keeps names unique, so no
    // vendor is lost here.
    by_name[vendor["vendor"].get<std::string>()] = vendor;
    non_empty += vendor.contains("apps") && !vendor["apps"].empty() ? 1 : 0;
  }
  // Only eight vendors list any pattern at all.
  EXPECT_EQ(non_empty, 8u);
  for (const Case& c : cases) {
    ASSERT_EQ(by_name.count(c.vendor), 1u) << c.vendor;
    const TextOrderedJson& vendor = by_name[c.vendor];
    ASSERT_EQ(vendor.contains("apps"), c.present) << c.vendor;
    if (c.present) {
      EXPECT_EQ(vendor["apps"].get<std::vector<std::string>>(), c.apps) << c.vendor;
    }
  }
}

// Every such name, wherever it stands in the catalog; among them, a few
// known ones, so that the check is seen to reach them.
TEST(Catalog, WebAddressNamesAreTheirOwnDomains) {
  TextOrderedJson catalog = parse_catalog();
  std::vector<std::string> names;
  for (const TextOrderedJson& vendor : catalog["vendors"]) {
    std::string name = vendor["vendor"].get<std::string>();
    if (name.find('.') == std::string::npos) continue;
    names.push_back(name);
    // The lowered name is looked up as a host. So it must be one of that vendor's lowercase
    // domains, and it must not lie under an earlier vendor's domain.
    EXPECT_EQ(first_match(catalog, ascii_lowered(name)), name) << "a name written as a web address is its own domain";
  }
  // The named ones must be among those found, which shows the dot test reached them.
  EXPECT_THAT(names, ::testing::IsSupersetOf({"monday.com", "Cal.com", "SimplyBook.me", "Bill.com"}));
}

TEST(Catalog, HostsGoToTheFirstVendorWhoseDomainMatches) {
  struct Case {
    const char* host;
    const char* vendor;  // "" when no vendor matches
  };
  // Besides plain subdomains, these cases cover several near misses. They include a name that ends
  // in a domain without a dot boundary, a domain followed by more labels, the parent names of
  // vendor subdomains, and a single label. They also include a later vendor's domain that lies
  // under an earlier vendor's domain, which goes to the earlier vendor. An expected empty string
  // means no vendor matches.
  const Case cases[] = {
      {"stripe.com", "Stripe"},
      {"dashboard.stripe.com", "Stripe"},
      {"notstripe.com", ""},
      {"stripe.com.example.org", ""},
      {"www.dropbox.com", "Dropbox"},
      {"sign.dropbox.com", "Dropbox"},
      {"app.sign.dropbox.com", "Dropbox"},
      {"app.hellosign.com", "Dropbox Sign"},
      {"hellosign.com", "Dropbox Sign"},
      {"mail.google.com", "Google Workspace"},
      {"docs.google.com", "Google Workspace"},
      {"analytics.google.com", "Google Analytics"},
      {"console.cloud.google.com", "Google Cloud"},
      {"gemini.google.com", "Google Gemini"},
      {"www.googleapis.com", "Google APIs"},
      {"google.com", ""},
      {"www.google.com", ""},
      {"graph.microsoft.com", "Microsoft Graph"},
      {"teams.microsoft.com", "Microsoft Teams"},
      {"copilot.microsoft.com", "Microsoft Copilot"},
      {"portal.azure.com", "Microsoft Azure"},
      {"www.microsoft.com", ""},
      {"outlook.office.com", "Microsoft 365"},
      {"console.aws.amazon.com", "AWS"},
      {"www.amazon.com", ""},
      {"acme.zendesk.com", "Zendesk"},
      {"acme.atlassian.net", "Atlassian"},
      {"trello.com", "Trello"},
      {"app.cal.com", "Cal.com"},
      {"chatgpt.com", "OpenAI"},
      {"claude.ai", "Anthropic"},
      {"eu1.make.com", "Make"},
      {"acme.app.n8n.cloud", "n8n"},
      {"app.pabbly.com", "Pabbly"},
      {"localhost", ""},
      {"com", ""},
  };
  TextOrderedJson catalog = parse_catalog();
  for (const Case& c : cases) EXPECT_EQ(first_match(catalog, c.host), c.vendor) << c.host;
}

}  // namespace
}  // namespace trelm
