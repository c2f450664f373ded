#include <gtest/gtest.h>

#include "detect/catalog.hpp"
#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"
#include "tests/detect/detect_fixture.hpp"

namespace trelm {
namespace {

using Times = std::vector<std::pair<double, double>>;
using Texts = std::set<std::string>;

constexpr double as_of = 1717199999;           // 2024-05-31T23:59:59Z
constexpr double may_30 = 1717027200 + 36000;  // 2024-05-30T10:00:00Z

class MatchVisits : public ::testing::Test {
 protected:
  std::int64_t match(const std::vector<Visit>& visits, const std::string& browser) {
    return match_visits(entries, index, visits, browser, as_of, usage);
  }
  std::vector<VendorEntry> entries = vendor_entries(testing::fixture_catalog());
  HostIndex index{entries};
  Usage usage;
};

TEST_F(MatchVisits, SplitsAppVisitsFromWebsiteVisits) {
  struct Case {
    std::string host;
    std::string vendor;  // empty: unmatched
    bool app;
  };
  const Case cases[] = {
      {"app.slack.com", "Slack", true},
      {"x.files.slack.com", "Slack", true},
      {"slack.com", "Slack", false},
      {"www.slack.com", "Slack", false},
      {"zoom.us", "Zoom", true},
      {"us04web.zoom.us", "Zoom", true},
      {"www.dropbox.com", "Dropbox", true},
      {"sign.dropbox.com", "Dropbox", true},
      {"app.hellosign.com", "Dropbox Sign", true},
      {"atlassian.com", "Atlassian", false},
      {"team.atlassian.net", "Atlassian", true},
      {"myslack.com", "", false},
      {"slack.co", "", false},
      {"dropbox.com.example", "", false},
  };
  for (const Case& c : cases) {
    Usage fresh;
    std::int64_t matched = match_visits(entries, index, {{may_30, 5, c.host}}, "Chrome", as_of, fresh);
    EXPECT_EQ(matched, c.vendor.empty() ? 0 : 1) << c.host;
    EXPECT_EQ(fresh.unmatched_visits, c.vendor.empty() ? 1 : 0) << c.host;
    if (c.vendor.empty()) {
      EXPECT_TRUE(fresh.table.empty()) << c.host;
      continue;
    }
    ASSERT_EQ(fresh.table.size(), 1u) << c.host;
    ASSERT_EQ(fresh.table.begin()->first, c.vendor) << c.host;
    const VendorUsage& u = fresh.table.begin()->second;
    EXPECT_EQ(u.visits, c.app ? 1 : 0) << c.host;
    EXPECT_EQ(u.website_visits, c.app ? 0 : 1) << c.host;
    EXPECT_EQ(u.browsers, Texts{"Chrome"}) << c.host;
    // A website visit leaves no trace beyond its count and browser.
    EXPECT_EQ(u.times.size(), c.app ? 1u : 0u) << c.host;
    EXPECT_EQ(u.hosts.size(), c.app ? 1u : 0u) << c.host;
    EXPECT_EQ(u.days.size(), c.app ? 1u : 0u) << c.host;
    EXPECT_EQ(u.browser_at.size(), c.app ? 1u : 0u) << c.host;
    EXPECT_EQ(u.seconds, c.app ? 5 : 0) << c.host;
    EXPECT_EQ(u.app_hosts_known, c.vendor != "Zoom" && c.vendor != "Dropbox Sign") << c.host;
  }
}

TEST_F(MatchVisits, AddsUpAVendorsVisitsAcrossFiles) {
  const double next_day = may_30 + 86400;
  const std::vector<Visit> chrome = {
      {may_30, 30, "app.slack.com"},     {may_30 + 10, 7, "slack.com"},          {next_day, 100, "files.slack.com"},
      {may_30 + 60, 0, "app.slack.com"}, {next_day + 5, 1, "www.pipedrive.com"},
  };
  const std::vector<Visit> firefox = {{may_30, 0, "app.slack.com"}, {may_30 + 20, 0, "pipedrive.com"}};
  EXPECT_EQ(match(chrome, "Chrome"), 5);
  EXPECT_EQ(match(firefox, "Firefox"), 2);
  EXPECT_EQ(usage.unmatched_visits, 0);

  const VendorUsage& slack = usage.table.at("Slack");
  EXPECT_EQ(slack.visits, 4);
  EXPECT_EQ(slack.website_visits, 1);
  EXPECT_TRUE(slack.app_hosts_known);
  EXPECT_EQ(slack.seconds, 130);
  EXPECT_EQ(slack.first_seen, may_30);
  EXPECT_EQ(slack.last_seen, next_day);
  EXPECT_EQ(slack.days, (Texts{"2024-05-30", "2024-05-31"}));
  EXPECT_EQ(slack.hosts, (Texts{"app.slack.com", "files.slack.com"}));
  EXPECT_EQ(slack.browsers, (Texts{"Chrome", "Firefox"}));
  EXPECT_EQ(slack.times, (Times{{may_30, 30}, {next_day, 100}, {may_30 + 60, 0}, {may_30, 0}}));
  // The file read later names the browser of a visit at the same time. Only
  // times that start a session in their own file are kept: may_30 + 60 is
  // 30 seconds after the end of the Chrome visit at may_30.
  const std::map<double, std::string> browser_at = {{may_30, "Firefox"}, {next_day, "Chrome"}};
  EXPECT_EQ(slack.browser_at, browser_at);

  const VendorUsage& pipedrive = usage.table.at("Pipedrive");
  EXPECT_EQ(pipedrive.visits, 0);
  EXPECT_EQ(pipedrive.website_visits, 2);
  EXPECT_EQ(pipedrive.browsers, (Texts{"Chrome", "Firefox"}));
  EXPECT_EQ(pipedrive.first_seen, 1e18);
  EXPECT_EQ(pipedrive.last_seen, -1);
}

TEST_F(MatchVisits, VisitsInTableOrderGiveWhatTheyGiveInTimeOrder) {
  // Durations whose sum depends on its order in the last digits: 0.1 + 0.2
  // + 0.3 is not 0.3 + 0.2 + 0.1 in doubles. A tie at may_30 + 20 keeps its
  // reading order, as the time index keeps equal times in id order.
  const std::vector<Visit> in_time_order = {{may_30, 0.1, "app.slack.com"},
                                            {may_30 + 10, 0.2, "app.slack.com"},
                                            {may_30 + 20, 0.7, "app.slack.com"},
                                            {may_30 + 20, 0.3, "files.slack.com"},
                                            {may_30 + 30, 0.3, "app.slack.com"}};
  const std::vector<Visit> in_table_order = {in_time_order[4], in_time_order[2], in_time_order[0], in_time_order[3],
                                             in_time_order[1]};
  match(in_time_order, "Chrome");
  Usage table_usage;
  VisitMatcher matcher(entries, index, as_of, table_usage);
  matcher.start_file("Chrome");
  for (const Visit& visit : in_table_order) matcher.visit(visit.time, visit.duration, visit.host);
  EXPECT_EQ(matcher.visits_read(), 5);
  EXPECT_EQ(matcher.end_file(true), 5);

  const VendorUsage& expected = usage.table.at("Slack");
  const VendorUsage& got = table_usage.table.at("Slack");
  EXPECT_EQ(got.seconds, expected.seconds);
  EXPECT_EQ(got.times, expected.times);
  EXPECT_EQ(got.browser_at, expected.browser_at);
  EXPECT_EQ(got.hosts, expected.hosts);
  EXPECT_EQ(got.days, expected.days);
  EXPECT_EQ(got.visits, 5);
  EXPECT_EQ(got.first_seen, may_30);
  EXPECT_EQ(got.last_seen, may_30 + 30);
}

TEST_F(MatchVisits, VisitsAfterTheAsOfTimeAreNeitherMatchedNorUnmatched) {
  const std::vector<Visit> visits = {
      {as_of, 0, "zoom.us"}, {as_of + 1, 0, "zoom.us"}, {as_of + 1, 0, "example.org"}, {as_of - 1, 0, "example.org"}};
  EXPECT_EQ(match(visits, "Edge"), 1);
  EXPECT_EQ(usage.unmatched_visits, 1);
  EXPECT_EQ(usage.table.at("Zoom").visits, 1);
}

TEST(MatchNames, TakeWholeWordsIgnoringAsciiCaseFirstVendorWins) {
  const std::vector<VendorEntry> entries = vendor_entries(testing::fixture_catalog());
  struct Case {
    std::string name;
    std::string vendor;  // empty: no vendor
  };
  const Case cases[] = {
      {"Slack Desktop", "Slack"},
      {"Slacker", ""},
      {"slack", "Slack"},
      {"Slack-2", "Slack"},
      {"Slack2", ""},
      {"\xC3\xA9Slack\xC3\xA9", "Slack"},
      {"ZOOM", "Zoom"},
      {"Zoomzoom Zoom", "Zoom"},
      {"Zoom\xC3\x9F", "Zoom"},
      {"Jira Software", "Atlassian"},
      {"Confluence", "Atlassian"},
      {"Atlassian Companion", ""},
      {"Dropbox Sign", "Dropbox"},
      {"HelloSign", ""},
      {"PIPEDRIVE CRM", "Pipedrive"},
      // two vendors' names: the first in catalog order takes it, wherever it stands in the name
      {"Zoom for Slack", "Slack"},
      {"Jira Zoom Plugin", "Zoom"},
      {"", ""},
  };
  for (const Case& c : cases) {
    UsageTable usage;
    EXPECT_EQ(match_names(entries, {c.name}, usage), c.vendor.empty() ? 0 : 1) << c.name;
    if (c.vendor.empty()) {
      EXPECT_TRUE(usage.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(usage.size(), 1u) << c.name;
    EXPECT_EQ(usage.begin()->first, c.vendor) << c.name;
    EXPECT_EQ(usage.begin()->second.installed, Texts{c.name}) << c.name;
    EXPECT_EQ(usage.begin()->second.visits + usage.begin()->second.website_visits, 0) << c.name;
  }
  EXPECT_FALSE(name_matches("Slack", ""));
  EXPECT_TRUE(name_matches("my SLACK app", "sLaCk"));
}

TEST(MatchNames, RepeatedNamesCountEachTimeAndAreKeptOnce) {
  const std::vector<VendorEntry> entries = vendor_entries(testing::fixture_catalog());
  UsageTable usage;
  const std::vector<std::string> names = {"Slack", "", "Slack", "Jira", "Confluence", "Slack Beta", "Notes"};
  EXPECT_EQ(match_names(entries, names, usage), 5);
  EXPECT_EQ(usage.at("Slack").installed, (Texts{"Slack", "Slack Beta"}));
  EXPECT_EQ(usage.at("Atlassian").installed, (Texts{"Confluence", "Jira"}));
  EXPECT_EQ(usage.size(), 2u);
}

TEST(BuiltInCatalog, DropboxTakesTheVisitsUnderItsDomainFromDropboxSign) {
  const std::vector<VendorEntry> entries = vendor_entries(nlohmann::json::parse(catalog_json));
  Usage usage;
  const std::vector<Visit> visits = {{may_30, 0, "sign.dropbox.com"},
                                     {may_30 + 1, 0, "app.sign.dropbox.com"},
                                     {may_30 + 2, 0, "www.dropbox.com"},
                                     {may_30 + 3, 0, "app.hellosign.com"},
                                     {may_30 + 4, 0, "notdropbox.com"}};
  EXPECT_EQ(match_visits(entries, HostIndex(entries), visits, "Chrome", as_of, usage), 4);
  EXPECT_EQ(usage.table.at("Dropbox").website_visits, 2);
  EXPECT_EQ(usage.table.at("Dropbox").visits, 1);
  EXPECT_EQ(usage.table.at("Dropbox Sign").visits, 1);
  EXPECT_EQ(usage.table.at("Dropbox Sign").hosts, Texts{"app.hellosign.com"});
  EXPECT_EQ(usage.unmatched_visits, 1);
}

TEST(BuiltInCatalog, InstalledNames) {
  const std::vector<VendorEntry> entries = vendor_entries(nlohmann::json::parse(catalog_json));
  struct Case {
    std::string name;
    std::string vendor;  // empty: no vendor
  };
  const Case cases[] = {
      {"Slack Desktop", "Slack"},
      {"Slacker", ""},
      {"ZOOM", "Zoom"},
      {"Jira Work Management", "Atlassian"},
      {"Confluence", "Atlassian"},
      {"Atlassian Companion", ""},
      {"Dropbox Sign", "Dropbox"},
      {"HelloSign", ""},
      {"Square Point of Sale", ""},
  };
  for (const Case& c : cases) {
    UsageTable usage;
    match_names(entries, {c.name}, usage);
    std::string vendor = usage.empty() ? "" : usage.begin()->first;
    EXPECT_EQ(vendor, c.vendor) << c.name;
    EXPECT_EQ(usage.count("Dropbox Sign"), 0u) << c.name;
  }
}

}  // namespace
}  // namespace trelm
