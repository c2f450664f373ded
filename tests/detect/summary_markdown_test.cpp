/*
 * Checks that summary_markdown renders a detection document as Markdown: a title and date line, a
 * table of detected tools, a "Sources:" list and a closing count of unmatched visits. The helpers
 * build ordered_json documents that keep key order, so the output is reproducible. One test
 * compares a full document with a golden file. The others pin the exact empty layout, the choice
 * of counts on each source line, and the exception raised when a text field holds another JSON
 * type.
 */
#include <gtest/gtest.h>

#include "detect/detect.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;

// Every entry is marked used with an empty path_why, so the tests vary only vendor, category,
// proposed path and evidence.
ordered_json entry(const std::string& vendor, const std::string& category, const std::string& path,
                   const std::string& evidence) {
  return {{"vendor", vendor}, {"category", category}, {"path", path},
          {"path_why", ""},   {"used", true},         {"evidence", evidence}};
}

// Fixes as_of, window_days and unmatched_visits at 2024-05-31, 90 and 42. Those values reappear in
// the expected text, and "42 visits" serves as the search anchor after the sources list.
ordered_json document(ordered_json detected, ordered_json sources) {
  return {{"about", "Software found on this computer"},
          {"as_of", "2024-05-31"},
          {"window_days", 90},
          {"sources", std::move(sources)},
          {"detected", std::move(detected)},
          {"unmatched_visits", 42},
          {"sessions", ordered_json::array()}};
}

TEST(SummaryMarkdown, MatchesTheGoldenFile) {
  ordered_json detected = ordered_json::array();
  detected.push_back(entry("Slack", "chat", "keep",
                           "12 visits to the app on 5 days in the last 90 days, last on 2024-05-30; about 1.5 hours "
                           "on it; visited its website 3 times; installed: Slack"));
  detected.push_back(entry("Zoom", "meetings", "keep", "installed: Zoom"));
  detected.push_back(
      entry("Pipedrive", "crm", "decide", "only visited its website 1 time (never signed in to the app)"));
  // An entry with empty category and evidence checks that blank cells still render.
  detected.push_back(entry("Notes", "", "decide", ""));
  ordered_json sources = ordered_json::array();
  sources.push_back({{"kind", "browser history"},
                     {"browser", "Chrome"},
                     {"profile", "Default"},
                     {"visits_read", 120},
                     {"matched", 15}});
  sources.push_back({{"kind", "browser history"},
                     {"browser", "Edge"},
                     {"profile", "Profil \xC3\xA9"},
                     {"error", "not a readable history file"}});
  // A source with only kind and error covers a failure that names no browser.
  sources.push_back({{"kind", "browser history"}, {"error", "no browser history found in the usual places"}});
  sources.push_back({{"kind", "installed apps"}, {"apps_read", 85}, {"matched", 3}});

  EXPECT_TRUE(testing::matches_golden(std::filesystem::path(TRELM_SOURCE_DIR) / "tests/detect/golden/summary.md",
                                      summary_markdown(document(detected, sources))));
}

// With nothing detected and no sources, the table keeps its header and separator rows, and the
// Sources block is empty but still present.
TEST(SummaryMarkdown, EmptyTableAndSources) {
  EXPECT_EQ(summary_markdown(document(ordered_json::array(), ordered_json::array())),
            "# Software found on this computer\n\n"
            "As of 2024-05-31, the last 90 days. Read here; nothing was sent anywhere.\n\n"
            "| Tool | Category | Proposed | Evidence |\n|---|---|---|---|\n"
            "\nSources:\n\n"
            "\n42 visits to sites that aren't known tools were counted and not kept.\n");
}

// An error replaces any counts. visits_read and matched take priority over apps_read even for
// installed apps. A missing profile prints as "()". An unknown kind prints its name alone.
TEST(SummaryMarkdown, SourceLinesTakeTheFirstCountsThatApply) {
  struct Case {
    ordered_json source;
    std::string line;
  };
  const Case cases[] = {
      {{{"kind", "browser history"}, {"browser", "a browser"}, {"visits_read", 0}, {"matched", 0}},
       "- browser history, a browser (): 0 visits read, 0 to known tools\n"},
      {{{"kind", "browser history"}, {"browser", "Opera"}, {"profile", "P"}, {"error", "e"}, {"visits_read", 1}},
       "- browser history, Opera (P): e\n"},
      {{{"kind", "installed apps"}, {"visits_read", 4}, {"matched", 2}, {"apps_read", 9}},
       "- installed apps: 4 visits read, 2 to known tools\n"},
      {{{"kind", "something else"}}, "- something else\n"},
  };
  for (const Case& c : cases) {
    ordered_json sources = ordered_json::array();
    sources.push_back(c.source);
    const std::string text = summary_markdown(document(ordered_json::array(), sources));
    // Matching from the "Sources:" header to the trailing "42 visits" line proves the source
    // renders as exactly that one line.
    EXPECT_NE(text.find("\nSources:\n\n" + c.line + "\n42 visits"), std::string::npos) << c.source.dump() << text;
  }
}

// A number in vendor must raise nlohmann's type_error, not be converted to text. Reaching
// ADD_FAILURE means no exception was thrown.
TEST(SummaryMarkdown, ATextMemberOfAnotherTypeFails) {
  ordered_json detected = ordered_json::array();
  detected.push_back(entry("Slack", "chat", "keep", ""));
  detected[0]["vendor"] = 5;
  try {
    summary_markdown(document(detected, ordered_json::array()));
    ADD_FAILURE() << "no error";
  } catch (const nlohmann::ordered_json::type_error& error) {
    EXPECT_NE(std::string(error.what()).find("type must be string, but is number"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace trelm
