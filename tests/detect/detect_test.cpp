/*
 * Runs detect end to end on history databases and program folders written into a temporary
 * directory, then checks the document it returns. Each test starts from inputs(), which uses the
 * fixture catalog with a fixed as_of and a 90-day window, then adds sources or switches them off.
 * The helpers place history files under browser and profile folders inside dir, because the
 * document names each source's browser and profile from that path.
 */
#include "detect/detect.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/detect/detect_fixture.hpp"
#include "tests/support/history_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;
using testing::HistoryVisit;

constexpr double as_of = 1717199999;                 // 2024-05-31T23:59:59Z
constexpr double window_start = as_of - 90 * 86400;  // read strictly after this
constexpr double ten_am = 1717027200 + 36000;        // 2024-05-30T10:00:00Z

class Detect : public ::testing::Test {
 protected:
  DetectInputs inputs() const {
    DetectInputs in;
    in.catalog = testing::fixture_catalog();
    in.as_of = "2024-05-31";
    in.window_days = 90;
    return in;
  }
  std::filesystem::path chrome(const std::vector<HistoryVisit>& visits) {
    // The folders in this path give the source the browser name and the profile name "Default"
    // that the tests expect.
    std::filesystem::path file = dir / "Google/Chrome/User Data/Default/History";
    testing::write_chrome_history(file, visits);
    return file;
  }
  std::filesystem::path firefox(const std::vector<HistoryVisit>& visits) {
    std::filesystem::path file = dir / "Mozilla/Firefox/Profiles/abc.default/places.sqlite";
    testing::write_firefox_places(file, visits);
    return file;
  }
  std::filesystem::path apps(const std::vector<std::string>& names) {
    std::filesystem::path folder = dir / "applications";
    // Writes one numbered file per name, so names never overwrite each other. Each file is a
    // desktop entry whose Name line holds the program name.
    for (std::size_t i = 0; i < names.size(); ++i) {
      testing::write_file(folder / ("app" + std::to_string(i) + ".desktop"),
                          "[Desktop Entry]\nName=" + names[i] + "\nExec=x\n");
    }
    return folder;
  }
  testing::TempDir dir;
};

TEST_F(Detect, ReadsEachFileAndTheProgramNamesIntoOneDocument) {
  DetectInputs in = inputs();
  // The first file has seven rows. The row after as_of and the row exactly at window_start are not
  // read, which leaves five. The ftp row is read but counts neither as matched nor as unmatched,
  // and the plain site is the one unmatched visit. The second file's uppercase host still reaches
  // the chat vendor's app host.
  in.history_files = {chrome({{"https://app.slack.com/client/T1", ten_am, 400},
                              {"https://slack.com/pricing", ten_am + 10, 5},
                              {"https://example.org/", ten_am + 20, 1},
                              {"https://zoom.us/j/1", as_of + 1, 0},
                              {"https://zoom.us/j/2", window_start, 0},
                              {"https://zoom.us/j/3", window_start + 1, 0},
                              {"ftp://slack.com/file", ten_am + 30, 0}}),
                      firefox({{"https://APP.Slack.com/x", ten_am, 0}, {"https://pipedrive.com/", ten_am + 5, 0}})};
  // Two of the three names match a vendor, and the third does not, which gives apps_read 3 and
  // matched 2.
  in.apps_dirs = {apps({"Slack Desktop", "Slacker", "ZOOM"})};
  const ordered_json document = detect(in);

  EXPECT_EQ(document["sources"].dump(),
            R"([{"kind":"browser history","browser":"Chrome","profile":"Default","visits_read":5,"matched":3},)"
            R"({"kind":"browser history","browser":"Firefox","profile":"abc.default","visits_read":2,"matched":2},)"
            R"({"kind":"installed apps","apps_read":3,"matched":2}])");
  EXPECT_EQ(document["unmatched_visits"], 1);
  EXPECT_EQ(document["as_of"], "2024-05-31");
  std::vector<std::string> vendors;
  for (const ordered_json& entry : document["detected"]) vendors.push_back(entry["vendor"]);
  EXPECT_EQ(vendors, (std::vector<std::string>{"Slack", "Zoom", "Pipedrive"}));
  // The two app visits, one in each file at the same moment, make 2 visits on 1 day. Their 400
  // seconds show as about 0.1 hours, and the pricing page counts as one website visit.
  EXPECT_EQ(document["detected"][0]["evidence"],
            "2 visits to the app on 1 day in the last 90 days, last on 2024-05-30; about 0.1 hours on it; "
            "visited its website 1 time; installed: Slack Desktop");
  EXPECT_EQ(document["detected"][0]["browser"]["browsers"].dump(), R"(["Chrome","Firefox"])");
  EXPECT_EQ(document["detected"][1]["evidence"],
            "1 visit on 1 day in the last 90 days, last on 2024-03-03; "
            "installed: ZOOM");
  // Both files hold a Slack visit at ten o'clock: the later file names the session's browser.
  ASSERT_EQ(document["sessions"].size(), 2u);
  // The website visit ten seconds later is not part of this session, which holds only the two app
  // visits. The visit just inside the window starts earlier, so it is session 0.
  EXPECT_EQ(document["sessions"][1].dump(),
            R"({"vendor":"Slack","start":"2024-05-30T10:00:00Z","end":"2024-05-30T10:06:40Z","seconds":400,)"
            R"("visits":2,"browser":"Firefox"})");
}

TEST_F(Detect, TheSameFileTwiceCountsTwice) {
  DetectInputs in = inputs();
  const std::filesystem::path file = chrome({{"https://zoom.us/j/1", ten_am, 0}, {"https://example.org/", ten_am, 0}});
  // Listing one path twice reads it twice. The result is two equal source entries, two unmatched
  // visits and two visits for the meeting vendor.
  in.history_files = {file, file};
  in.apps = false;
  const ordered_json document = detect(in);
  ASSERT_EQ(document["sources"].size(), 2u);
  EXPECT_EQ(document["sources"][0], document["sources"][1]);
  EXPECT_EQ(document["unmatched_visits"], 2);
  EXPECT_EQ(document["detected"][0]["browser"]["visits"], 2);
}

// The reader's own text stays for whoever needs it; the reason is what the
// person is shown.
TEST_F(Detect, AFileThatCannotBeReadKeepsItsErrorAndTheScanGoesOn) {
  DetectInputs in = inputs();
  // The failed source keeps the browser and profile from its path, then the reader's error and a
  // plain reason, in that key order. The next file is still read.
  testing::write_file(dir / "Edge/Profile 1/History", "not a database at all");
  in.history_files = {dir / "Edge/Profile 1/History", chrome({{"https://zoom.us/", ten_am, 0}})};
  in.apps = false;
  const ordered_json document = detect(in);
  ASSERT_EQ(document["sources"].size(), 2u);
  const ordered_json& failed = document["sources"][0];
  std::vector<std::string> keys;
  for (const auto& item : failed.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "browser", "profile", "error", "reason"}));
  EXPECT_EQ(failed["browser"], "Edge");
  EXPECT_EQ(failed["profile"], "Profile 1");
  EXPECT_EQ(failed["error"], "not a history file this version reads (file is not a database)");
  EXPECT_EQ(failed["reason"], "the file is damaged");
  EXPECT_EQ(document["sources"][1]["matched"], 1);
}

TEST_F(Detect, SwitchesAndTheSearchForHistory) {
  {
    DetectInputs in = inputs();
    // With both switches off, even an explicit history file is not looked at, so the missing path
    // adds no source entry.
    in.browsers = false;
    in.apps = false;
    in.history_files = {dir / "missing"};
    EXPECT_EQ(detect(in)["sources"], ordered_json::array());
  }
  {
    // With both variables cleared for this block, the search for history finds nothing and adds
    // one error source. apps_dirs is still read.
    testing::ScopedEnv local("LOCALAPPDATA", std::nullopt);
    testing::ScopedEnv roaming("APPDATA", std::nullopt);
    DetectInputs in = inputs();
    in.apps_dirs = {apps({"Jira"})};
    const ordered_json document = detect(in);
    EXPECT_EQ(document["sources"].dump(),
              R"([{"kind":"browser history","error":"no browser history found in the usual places"},)"
              R"({"kind":"installed apps","apps_read":1,"matched":1}])");
    EXPECT_EQ(document["unmatched_visits"], 0);
  }
}

TEST_F(Detect, AsOfThatIsNoDateLeavesTheClock) {
  DetectInputs in = inputs();
  in.browsers = false;
  in.apps = false;
  in.as_of = "soon";
  // Reading today's date before and after the call allows for midnight passing while detect runs.
  const auto now = [] {
    using namespace std::chrono;
    return iso_date(static_cast<double>(duration_cast<seconds>(system_clock::now().time_since_epoch()).count()));
  };
  const std::string before = now();
  const std::string got = detect(in)["as_of"];
  const std::string after = now();
  EXPECT_TRUE(got == before || got == after) << got;
}

TEST_F(Detect, AMalformedCatalogFailsTheScan) {
  DetectInputs in = inputs();
  in.browsers = false;
  in.apps = false;
  // A catalog that is an array makes detect throw the library's type_error instead of reporting a
  // source.
  in.catalog = nlohmann::json::array();
  EXPECT_THROW(detect(in), nlohmann::json::type_error);
}

}  // namespace
}  // namespace trelm
