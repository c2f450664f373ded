/*
 * Tests the pieces detect builds its document from. evidence_text phrases one VendorUsage, ranking
 * orders a UsageTable, vendor_sessions groups a vendor's visit times, and detection_document joins
 * the catalog, entries, usage and sources into the ordered output. Most tests call these steps in
 * order: vendor_entries builds the entries and HostIndex indexes them. match_visits then feeds
 * Visit rows into a Usage, and match_names adds program names. Only then is the Usage rendered.
 * usage_of sets just the counts and installed names, and each case fills the remaining fields
 * itself.
 */
#include <gtest/gtest.h>

#include "detect/detect.hpp"
#include "detect/detection_parts.hpp"
#include "tests/detect/detect_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr double as_of = 1717199999;   // 2024-05-31T23:59:59Z
constexpr double may_30 = 1717027200;  // 2024-05-30T00:00:00Z
constexpr double ten_am = may_30 + 36000;

VendorUsage usage_of(std::int64_t visits, std::int64_t website_visits, std::set<std::string> installed = {}) {
  VendorUsage usage;
  usage.visits = visits;
  usage.website_visits = website_visits;
  usage.installed = std::move(installed);
  return usage;
}

TEST(EvidenceText, JoinsThePhrasesThatApply) {
  struct Case {
    std::string label;
    std::int64_t visits, website_visits;
    bool app_hosts_known;
    int days;
    double seconds;
    std::set<std::string> installed;
    int window_days;
    std::string evidence;
  };
  // The phrases are: visits with a day count and the last day, hours from 360 seconds on, website
  // visits, and installed names. "to the app" appears only when app_hosts_known is set. With no
  // app visits but some website visits, the text becomes "only visited ... (never signed in to the
  // app)". 5400 seconds read as 1.5 hours, 359.9 seconds drop the hours phrase, and 360 seconds
  // give 0.1. The window is printed as given, so "1 days" stays.
  const Case cases[] = {
      {"all four",
       12,
       3,
       true,
       5,
       5400,
       {"Slack"},
       90,
       "12 visits to the app on 5 days in the last 90 days, last on 2024-05-30; about 1.5 hours on it; "
       "visited its website 3 times; installed: Slack"},
      {"one short visit", 1, 0, false, 1, 200, {}, 90, "1 visit on 1 day in the last 90 days, last on 2024-05-30"},
      {"just under 0.1 hours",
       1,
       0,
       false,
       1,
       359.9,
       {},
       90,
       "1 visit on 1 day in the last 90 days, last on 2024-05-30"},
      {"0.1 hours",
       1,
       0,
       false,
       1,
       360,
       {},
       90,
       "1 visit on 1 day in the last 90 days, last on 2024-05-30; about 0.1 hours on it"},
      {"one website visit", 0, 1, true, 0, 0, {}, 90, "only visited its website 1 time (never signed in to the app)"},
      {"website and installed",
       0,
       2,
       true,
       0,
       0,
       {"Slack"},
       90,
       "only visited its website 2 times (never signed in to the app); installed: Slack"},
      {"one website visit beside app visits",
       2,
       1,
       true,
       2,
       0,
       {},
       30,
       "2 visits to the app on 2 days in the last 30 days, last on 2024-05-30; visited its website 1 time"},
      {"window of one day",
       1,
       0,
       true,
       1,
       0,
       {},
       1,
       "1 visit to the app on 1 day in the last 1 days, last on 2024-05-30"},
      {"three installed",
       0,
       0,
       false,
       0,
       0,
       {"Zoom Rooms", "Zoom", "Zoom Outlook Plugin"},
       90,
       "installed: Zoom and 2 more"},
      {"byte-wise first", 0, 0, false, 0, 0, {"zoom", "Zoom"}, 90, "installed: Zoom and 1 more"},
      {"nothing", 0, 0, false, 0, 0, {}, 90, ""},
  };
  // The installed phrase shows the set's first name, and the set orders by bytes. So a capitalised
  // name comes before its lowercase form and before longer names that start with it, followed by
  // "and N more".
  for (const Case& c : cases) {
    VendorUsage usage = usage_of(c.visits, c.website_visits, c.installed);
    usage.app_hosts_known = c.app_hosts_known;
    usage.seconds = c.seconds;
    // The day strings are distinct, so the days set holds exactly c.days entries. last_seen is the
    // same moment in every case, so every "last on" names one date.
    for (int day = 0; day < c.days; ++day) usage.days.insert("2024-05-" + std::to_string(10 + day));
    usage.last_seen = ten_am;
    EXPECT_EQ(evidence_text(usage, c.window_days), c.evidence) << c.label;
  }
}

TEST(Ranking, AppVisitsThenInstalledNamesThenWebsiteVisitsThenName) {
  UsageTable table;
  table["Beta"] = usage_of(2, 0);
  table["Alpha"] = usage_of(2, 0, {"Alpha"});
  table["Gamma"] = usage_of(2, 3, {"Gamma"});
  table["Ant"] = usage_of(2, 3, {"Ant"});
  table["Delta"] = usage_of(0, 0, {"Delta", "Delta Beta"});
  table["Echo"] = usage_of(0, 1);
  table["Zulu"] = usage_of(9, 0);
  std::vector<std::string> names;
  // Vendors with more app visits come first, then installed names decide, then website visits,
  // then the name. Zulu leads with nine visits. Among the two-visit vendors, Ant and Gamma tie on
  // installed names and website visits, so they sort by name. Alpha, with no website visits,
  // follows them, and Beta, with nothing installed, closes the group. Delta's installed names put
  // it ahead of Echo.
  for (const auto* entry : ranking(table)) {
    // ranking yields pointers into the table itself, so the table must outlive the result and stay
    // unchanged while the result is used.
    EXPECT_EQ(entry, &*table.find(entry->first)) << entry->first << " points into the table";
    names.push_back(entry->first);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Zulu", "Ant", "Gamma", "Alpha", "Beta", "Delta", "Echo"}));
}

TEST(VendorSessions, JoinVisitsUpTo1800SecondsAfterTheSessionsEnd) {
  struct Expected {
    std::string start, end;
    std::int64_t seconds, visits;
    std::string browser;
  };
  struct Case {
    std::string label;
    std::vector<std::pair<double, double>> times;  // offsets from 2024-05-30T10:00:00Z, durations
    std::vector<Expected> sessions;
  };
  const double h = 3600;
  // Visits are taken in time order. A visit joins the open session if it starts no more than 1800
  // seconds after that session's end; the end then becomes the later of the old end and the
  // visit's start plus its duration. First case: the end is 60, so the visit at 1859 falls within
  // 1860, joins, and moves the end to 1859. The visit at 4800 is past 3659, so it starts a new
  // session. In the last timed case, the printed times drop their fractions, while 1.5 seconds
  // round to 2.
  const Case cases[] = {
      {"the end moves with each visit",
       {{0, 60}, {30 * 60 + 59, 0}, {80 * 60, 0}},
       {{"2024-05-30T10:00:00Z", "2024-05-30T10:30:59Z", 1859, 2, "Edge"},
        {"2024-05-30T11:20:00Z", "2024-05-30T11:20:00Z", 0, 1, "Chrome"}}},
      {"a long visit keeps its end",
       {{0, 600}, {300, 10}},
       {{"2024-05-30T10:00:00Z", "2024-05-30T10:10:00Z", 600, 2, "Edge"}}},
      {"a gap of exactly 1800 joins",
       {{0, 0}, {1800, 0}},
       {{"2024-05-30T10:00:00Z", "2024-05-30T10:30:00Z", 1800, 2, "Edge"}}},
      {"a gap over 1800 splits",
       {{0, 0}, {1800.5, 0}},
       {{"2024-05-30T10:00:00Z", "2024-05-30T10:00:00Z", 0, 1, "Edge"},
        {"2024-05-30T10:30:00Z", "2024-05-30T10:30:00Z", 0, 1, "Chrome"}}},
      {"read out of order",
       {{h, 0}, {0, 5}},
       {{"2024-05-30T10:00:00Z", "2024-05-30T10:00:05Z", 5, 1, "Edge"},
        {"2024-05-30T11:00:00Z", "2024-05-30T11:00:00Z", 0, 1, "Chrome"}}},
      {"same time, shorter first",
       {{h, 9}, {h, 2}, {h + 1860, 0}},
       {{"2024-05-30T11:00:00Z", "2024-05-30T11:00:09Z", 9, 2, "Chrome"},
        {"2024-05-30T11:31:00Z", "2024-05-30T11:31:00Z", 0, 1, "Chrome"}}},
      {"across midnight",
       {{13 * h + 50 * 60, 0}, {14 * h + 10 * 60, 0}},
       {{"2024-05-30T23:50:00Z", "2024-05-31T00:10:00Z", 1200, 2, "Chrome"}}},
      {"halves round away from zero",
       {{0.2, 0}, {1.7, 0}},
       {{"2024-05-30T10:00:00Z", "2024-05-30T10:00:01Z", 2, 2, "Chrome"}}},
      {"no visits", {}, {}},
  };
  for (const Case& c : cases) {
    VendorUsage usage;
    for (const auto& [offset, duration] : c.times) {
      usage.times.emplace_back(ten_am + offset, duration);
      // browser_at is keyed by visit time, and only offset 0 is marked as the other browser. So
      // the expected browsers show that each session takes the browser of its first visit.
      usage.browser_at[ten_am + offset] = offset == 0 ? "Edge" : "Chrome";
    }
    std::vector<Session> sessions = vendor_sessions(usage);
    ASSERT_EQ(sessions.size(), c.sessions.size()) << c.label;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
      const Expected& want = c.sessions[i];
      const ordered_json expected = {{"vendor", "Slack"},       {"start", want.start},   {"end", want.end},
                                     {"seconds", want.seconds}, {"visits", want.visits}, {"browser", want.browser}};
      // Each session is checked as the whole object session_object renders, key order included.
      EXPECT_EQ(session_object("Slack", sessions[i]).dump(), expected.dump()) << c.label << " #" << i;
    }
  }
}

// Two vendors and no categories member, enough for tests of ranking and sessions.
json two_vendor_catalog() {
  return {{"vendors",
           {{{"vendor", "Alpha"}, {"category", "a"}, {"domains", {"alpha.io"}}},
            {{"vendor", "Beta"}, {"category", "b"}, {"domains", {"beta.io"}}}}}};
}

TEST(DetectionDocument, SessionsRunByStartAndKeepRankingOrderWithinASecond) {
  const json catalog = two_vendor_catalog();
  const std::vector<VendorEntry> entries = vendor_entries(catalog);
  Usage usage;
  const std::vector<Visit> visits = {{ten_am + 0.7, 0, "alpha.io"},
                                     {ten_am + 3600, 0, "alpha.io"},
                                     {ten_am + 0.2, 0, "beta.io"},
                                     {ten_am + 7200, 0, "beta.io"},
                                     {ten_am + 7300, 0, "beta.io"}};
  // The HostIndex is built from the same entries it is passed with.
  match_visits(entries, HostIndex(entries), visits, "Chrome", as_of, usage);
  ordered_json document = detection_document(catalog, entries, usage, ordered_json::array(), as_of, 90);
  std::vector<std::string> order;
  for (const ordered_json& session : document["sessions"]) {
    order.push_back(session["vendor"].get<std::string>() + " " + session["start"].get<std::string>());
  }
  // Alpha's visits are an hour apart and form two sessions, while Beta's last two visits are 100
  // seconds apart and form one, which makes four in all. The first two sessions print the same
  // second. Beta has three visits to Alpha's two, so it ranks first and leads.
  EXPECT_EQ(order, (std::vector<std::string>{"Beta 2024-05-30T10:00:00Z", "Alpha 2024-05-30T10:00:00Z",
                                             "Alpha 2024-05-30T11:00:00Z", "Beta 2024-05-30T12:00:00Z"}));
  EXPECT_EQ(document["detected"][0]["vendor"], "Beta");
}

TEST(DetectionDocument, HoldsEveryKeyInOrder) {
  const json catalog = testing::fixture_catalog();
  const std::vector<VendorEntry> entries = vendor_entries(catalog);
  Usage usage;
  const std::vector<Visit> visits = {{ten_am, 400, "app.slack.com"},
                                     {ten_am + 100, 0, "slack.com"},
                                     {ten_am + 200, 0, "www.pipedrive.com"},
                                     {ten_am + 300, 0, "example.org"}};
  match_visits(entries, HostIndex(entries), visits, "Chrome", as_of, usage);
  // Program names go through match_names into the same table the visits filled.
  match_names(entries, {"Zoom"}, usage.table);
  ordered_json sources = ordered_json::array();
  sources.push_back({{"kind", "installed apps"}, {"apps_read", 1}, {"matched", 1}});

  // The expected text shows three vendors. The chat vendor has an app-host visit and a website
  // visit. The meeting vendor is found only by its program name, so it has no browser block. The
  // crm vendor's category is not described in the fixture, so its path is "decide" and path_why is
  // empty. Its www host counts only as a website visit, so used is false and its browser block has
  // no days, dates or hosts. The plain site is the one unmatched visit.
  const std::string expected =
      R"j({"about":"Software found on this computer: browser history (hosts and times only) and installed apps, )j"
      R"j(matched to the vendor catalog. Read here; nothing was sent anywhere. Sites that aren't a catalog vendor )j"
      R"j(are only counted.","as_of":"2024-05-31","window_days":90,)j"
      R"j("sources":[{"kind":"installed apps","apps_read":1,"matched":1}],"detected":[)j"
      R"j({"vendor":"Slack","category":"chat","path":"keep","path_why":"where you talk with other people",)j"
      R"j("browser":{"visits":1,"website_visits":1,"app_hosts_known":true,"browsers":["Chrome"],"days":1,)j"
      R"j("first_seen":"2024-05-30","last_seen":"2024-05-30","seconds":400,"hosts":["app.slack.com"]},"used":true,)j"
      R"j("evidence":"1 visit to the app on 1 day in the last 90 days, last on 2024-05-30; about 0.1 hours on it; )j"
      R"j(visited its website 1 time"},)j"
      R"j({"vendor":"Zoom","category":"meetings","path":"keep","path_why":"live video","used":true,)j"
      R"j("installed":["Zoom"],"evidence":"installed: Zoom"},)j"
      R"j({"vendor":"Pipedrive","category":"crm","path":"decide","path_why":"",)j"
      R"j("browser":{"visits":0,"website_visits":1,"app_hosts_known":true,"browsers":["Chrome"]},"used":false,)j"
      R"j("evidence":"only visited its website 1 time (never signed in to the app)"}],)j"
      R"j("unmatched_visits":1,"sessions":[{"vendor":"Slack","start":"2024-05-30T10:00:00Z",)j"
      R"j("end":"2024-05-30T10:06:40Z","seconds":400,"visits":1,"browser":"Chrome"}]})j";
  EXPECT_EQ(detection_document(catalog, entries, usage, sources, as_of, 90).dump(), expected);

  // With no usage, every list comes out empty and window_days is echoed as passed.
  const ordered_json empty = detection_document(catalog, entries, Usage{}, ordered_json::array(), as_of, 7);
  EXPECT_EQ(empty["detected"], ordered_json::array());
  EXPECT_EQ(empty["sessions"], ordered_json::array());
  EXPECT_EQ(empty["unmatched_visits"], 0);
  EXPECT_EQ(empty["window_days"], 7);
}

TEST(DetectionDocument, PathComesFromTheLastEntryOfTheNameAndItsCategory) {
  struct Case {
    json categories;  // null: no "categories" member
    std::string path, why;
  };
  const Case cases[] = {
      {nullptr, "decide", ""},
      {json::array({"b"}), "decide", ""},
      {{{"a", {{"path", "keep"}, {"why", "not this one"}}}}, "decide", ""},
      {{{"b", {{"why", "no path"}}}}, "decide", "no path"},
      {{{"b", {{"path", "build"}}}}, "build", ""},
      {{{"b", {{"path", "keep"}, {"why", "kept"}, {"integrate", "links"}}}}, "keep", "kept"},
  };
  for (const Case& c : cases) {
    json catalog = {{"vendors",
                     {{{"vendor", "Dup"}, {"category", "a"}, {"domains", {"one.io"}}},
                      {{"vendor", "Dup"}, {"category", "b"}, {"domains", {"two.io"}}}}}};
    if (!c.categories.is_null()) catalog["categories"] = c.categories;
    const std::vector<VendorEntry> entries = vendor_entries(catalog);
    Usage usage;
    match_visits(entries, HostIndex(entries), {{ten_am, 0, "one.io"}}, "Chrome", as_of, usage);
    const ordered_json entry =
        detection_document(catalog, entries, usage, ordered_json::array(), as_of, 90)["detected"][0];
    EXPECT_EQ(entry["category"], "b") << c.categories.dump();
    EXPECT_EQ(entry["path"], c.path) << c.categories.dump();
    EXPECT_EQ(entry["path_why"], c.why) << c.categories.dump();
  }
}

TEST(DetectionDocument, AMalformedCategoryRaisesTheLibrarysTypeErrors) {
  struct Case {
    json category;
    std::string message;
  };
  const Case cases[] = {
      {"keep", "cannot use value() with string"},
      {nullptr, "cannot use value() with null"},
      {{{"path", 5}}, "type must be string, but is number"},
      {{{"path", "keep"}, {"why", nullptr}}, "type must be string, but is null"},
  };
  for (const Case& c : cases) {
    json catalog = two_vendor_catalog();
    catalog["categories"] = {{"a", c.category}};
    const std::vector<VendorEntry> entries = vendor_entries(catalog);
    Usage usage;
    match_visits(entries, HostIndex(entries), {{ten_am, 0, "alpha.io"}}, "Chrome", as_of, usage);
    // Any other exception type escapes this catch and fails the test on its own.
    try {
      detection_document(catalog, entries, usage, ordered_json::array(), as_of, 90);
      ADD_FAILURE() << "no error for " << c.category.dump();
    } catch (const json::type_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.category.dump() << " gave " << error.what();
    }
  }
}

}  // namespace
}  // namespace trelm
