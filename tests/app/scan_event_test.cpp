/*
 * Checks that scan_event_data reduces a scan's document and two flags to the counts sent in a
 * usage event, with the elapsed seconds rounded to hundredths.
 */
#include "app/scan_event.hpp"

#include <gtest/gtest.h>

namespace trelm {
namespace {

using nlohmann::json;

TEST(ScanEvent, CountsTheDocumentAndGivesTheSecondsInHundredths) {
  const json document = json::parse(R"({
    "detected": [
      {"vendor": "Slack", "used": true, "browser": {"visits": 3}},
      {"vendor": "Zoom", "used": false, "browser": {"visits": 0}},
      {"vendor": "Notion", "used": true, "browser": {"visits": 0}, "installed": ["Notion"]},
      {"vendor": "Asana", "installed": ["Asana"]}
    ],
    "sources": [{"kind": "browser history"}, {"kind": "browser history", "error": "x"}, {"kind": "installed apps"}]
  })");
  // Four detected entries give found 4. Slack and Notion are used, giving 2. Of those, only Slack
  // has no installed app, giving website_only 1. Three sources, one carrying an error, give 2. The
  // two flags come out as browsers true and apps false.
  EXPECT_EQ(scan_event_data(document, true, false, 0.126), json({{"apps", false},
                                                                 {"browsers", true},
                                                                 {"found", 4},
                                                                 {"seconds", 0.13},
                                                                 {"sources", 2},
                                                                 {"used", 2},
                                                                 {"website_only", 1}}));
  struct Case {
    double seconds;
    double sent;
  };
  // 0.125 is exact in binary, so it is a true tie, and it rounds up to 0.13. 61.4049 rounds to
  // 61.4, and zero stays zero.
  const Case cases[] = {{0.126, 0.13}, {0.124, 0.12}, {0.125, 0.13},  {1.994, 1.99},
                        {2.0, 2.0},    {0.0, 0.0},    {61.4049, 61.4}};
  // An empty document still yields a seconds field.
  for (const Case& c : cases)
    EXPECT_EQ(scan_event_data(json::object(), true, true, c.seconds)["seconds"], c.sent) << c.seconds;
}

}  // namespace
}  // namespace trelm
