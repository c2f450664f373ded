#include <gtest/gtest.h>

#include "detect/catalog.hpp"
#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"
#include "tests/detect/detect_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;

TEST(HostMatches, EqualHostOrAHostUnderTheDomain) {
  struct Case {
    std::string host, domain;
    bool matches;
  };
  const Case cases[] = {
      {"x.y.z", "x.y.z", true},
      {"x.y.z", "y.z", true},
      {"x.y.z", "z", true},
      {"wy.z", "y.z", false},
      {"y.z", "x.y.z", false},
      {"y.z.", "y.z", false},
      {".y.z", "y.z", true},
      {"Y.z", "y.z", false},
      {"app.slack.com", "slack.com", true},
      {"slack.com.evil.io", "slack.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(host_matches(c.host, c.domain), c.matches) << c.host << " / " << c.domain;
}

// The first vendor in catalog order with a matching domain, found the slow way.
std::size_t scan_for_vendor(const std::vector<VendorEntry>& entries, const std::string& host) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    for (const std::string& domain : entries[i].domains) {
      if (host_matches(host, domain)) return i;
    }
  }
  return HostIndex::none;
}

// Every domain, hosts under it and beside it, and near misses.
std::vector<std::string> probe_hosts(const std::vector<VendorEntry>& entries) {
  std::vector<std::string> hosts;
  for (const VendorEntry& entry : entries) {
    for (const std::string& domain : entry.domains) {
      std::string undotted = domain;
      std::erase(undotted, '.');
      hosts.insert(hosts.end(), {domain, "www." + domain, "a.b." + domain, "x" + domain, undotted, domain + ".example",
                                 domain + ".", "." + domain, "www." + domain + ".co"});
      std::size_t dot = domain.find('.');
      if (dot != std::string::npos) hosts.push_back(domain.substr(dot + 1));
    }
  }
  return hosts;
}

void expect_index_agrees_with_scan(const std::vector<VendorEntry>& entries, const std::string& catalog_name) {
  const HostIndex index(entries);
  for (const std::string& host : probe_hosts(entries)) {
    EXPECT_EQ(index.vendor_of(host), scan_for_vendor(entries, host)) << catalog_name << ": " << host;
  }
}

TEST(HostIndex, FindsTheSameVendorAsAScanInCatalogOrder) {
  expect_index_agrees_with_scan(vendor_entries(testing::fixture_catalog()), "fixture");
  expect_index_agrees_with_scan(vendor_entries(json::parse(catalog_json)), "built-in");

  // Orders where the longest domain is not the winner, and a domain listed twice.
  const json tricky = {{"vendors",
                        {{{"vendor", "Early"}, {"domains", {"sign.example.com"}}},
                         {{"vendor", "Broad"}, {"domains", {"example.com", "shared.io"}}},
                         {{"vendor", "Later"}, {"domains", {"deep.sign.example.com", "shared.io", "x.example.com"}}},
                         {{"vendor", "Empty"}, {"domains", json::array()}}}}};
  const std::vector<VendorEntry> entries = vendor_entries(tricky);
  expect_index_agrees_with_scan(entries, "tricky");
  const HostIndex index(entries);
  EXPECT_EQ(index.vendor_of("a.deep.sign.example.com"), 0u);
  EXPECT_EQ(index.vendor_of("x.example.com"), 1u);
  EXPECT_EQ(index.vendor_of("shared.io"), 1u);
  EXPECT_EQ(index.vendor_of("example.org"), HostIndex::none);
}

TEST(HostIndex, FindsTheBuiltInCatalogsVendorsByHost) {
  const std::vector<VendorEntry> entries = vendor_entries(json::parse(catalog_json));
  const HostIndex index(entries);
  struct Case {
    std::string host;
    std::string vendor;  // "" for none
  };
  const Case cases[] = {
      {"slack.com", "Slack"},
      {"app.slack.com", "Slack"},
      {"raw.githubusercontent.com", "GitHub"},
      {"discord.gg", "Discord"},
      {"zoom.us", "Zoom"},
      {"app-eu1.hubspot.com", "HubSpot"},
      {"hellosign.com", "Dropbox Sign"},
      {"sign.dropbox.com", "Dropbox"},  // under Dropbox's domain, which comes first
      {"myslack.com", ""},              // a lookalike: no "." before the domain
      {"slack.com.evil.io", ""},        // the domain inside a longer host
      {"notion", ""},                   // a name is no host
      {"com", ""},                      // a parent of every domain is none of them
      {"", ""},
  };
  for (const Case& c : cases) {
    const std::size_t found = index.vendor_of(c.host);
    EXPECT_EQ(found == HostIndex::none ? std::string() : entries.at(found).vendor, c.vendor) << c.host;
  }
}

TEST(VendorEntries, TakeTheCatalogsVendorsInOrder) {
  const std::vector<VendorEntry> entries = vendor_entries(testing::fixture_catalog());
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].vendor, "Slack");
  EXPECT_EQ(entries[0].category, "chat");
  EXPECT_EQ(entries[0].apps, std::vector<std::string>{"Slack"});
  EXPECT_EQ(entries[0].app_hosts, (std::vector<std::string>{"app.slack.com", "files.slack.com"}));
  EXPECT_EQ(entries[2].app_hosts, std::vector<std::string>{});
  EXPECT_EQ(entries[3].apps, (std::vector<std::string>{"Jira", "Confluence"}));
  EXPECT_EQ(entries[4].apps, std::vector<std::string>{});
  EXPECT_EQ(entries[5].domains, std::vector<std::string>{"pipedrive.com"});

  const std::vector<VendorEntry> bare = vendor_entries(json{{"vendors", {json::object()}}});
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].vendor, "");
  EXPECT_EQ(bare[0].apps, std::vector<std::string>{""});
  EXPECT_TRUE(bare[0].domains.empty());
}

TEST(VendorEntries, VendorsThatAreNoListGiveNothingOrTheirValues) {
  EXPECT_TRUE(vendor_entries(json::object()).empty());
  EXPECT_TRUE(vendor_entries(json{{"vendors", nullptr}}).empty());
  const json by_key = {{"vendors", {{"b", {{"vendor", "Second"}}}, {"a", {{"vendor", "First"}}}}}};
  const std::vector<VendorEntry> entries = vendor_entries(by_key);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].vendor, "First");
  EXPECT_EQ(entries[1].vendor, "Second");
}

TEST(VendorEntries, AMalformedCatalogRaisesTheLibrarysTypeErrors) {
  struct Case {
    json catalog;
    std::string message;
  };
  const Case cases[] = {
      {json::array(), "cannot use value() with array"},
      {nullptr, "cannot use value() with null"},
      {"catalog", "cannot use value() with string"},
      {{{"vendors", 5}}, "cannot use value() with number"},
      {{{"vendors", "Slack"}}, "cannot use value() with string"},
      {{{"vendors", {"Slack"}}}, "cannot use value() with string"},
      {{{"vendors", {nullptr}}}, "cannot use value() with null"},
      {{{"vendors", {{{"vendor", 7}}}}}, "type must be string, but is number"},
      {{{"vendors", {{{"vendor", nullptr}}}}}, "type must be string, but is null"},
      {{{"vendors", {{{"category", true}}}}}, "type must be string, but is boolean"},
      {{{"vendors", {{{"domains", "slack.com"}}}}}, "type must be array, but is string"},
      {{{"vendors", {{{"domains", {"slack.com", 3}}}}}}, "type must be string, but is number"},
      {{{"vendors", {{{"apps", nullptr}}}}}, "type must be array, but is null"},
      {{{"vendors", {{{"apps", {{{"name", "Slack"}}}}}}}}, "type must be string, but is object"},
      {{{"vendors", {{{"app_hosts", {{"k", 1}}}}}}}, "type must be array, but is object"},
  };
  for (const Case& c : cases) {
    try {
      vendor_entries(c.catalog);
      ADD_FAILURE() << "no error for " << c.catalog.dump();
    } catch (const json::type_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.catalog.dump() << " gave " << error.what();
    }
  }
}

}  // namespace
}  // namespace trelm
