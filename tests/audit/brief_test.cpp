/*
 * Checks render_brief, which turns an audit document into a Markdown brief. One test compares
 * whole briefs with golden files. Two tests hand expect_sections small patches over an empty
 * audit; each case gives a label, the patch, texts the brief must contain and texts it must not.
 * The last two tests parse the JSON decision set fenced in the brief, and check that values of the
 * wrong kind throw the JSON library's type error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit/render.hpp"
#include "tests/audit/golden_files.hpp"

namespace trelm {
namespace {

using testing::empty_audit_with;
using ::testing::EndsWith;
using testing::expect_sections;
using testing::golden_audit;
using ::testing::HasSubstr;
using testing::SectionCase;

TEST(RenderBrief, MatchesTheGoldenBriefs) {
  // Each audit_*.json input is paired with the brief_*.md of the same case name.
  for (const testing::GoldenCase& c : testing::golden_cases(testing::kAuditGolden, "audit_*.json")) {
    const std::string brief = render_brief(golden_audit(c.input.filename().string()));
    EXPECT_TRUE(testing::matches_golden(testing::golden_file(testing::kAuditGolden, "brief_*.md", c.name), brief))
        << c.name;
  }
}

TEST(RenderBrief, FrameAndSectionsOneToFive) {
  // "Trelm Audit: " with its space is 13 bytes, the prefix alone, so the brief says the person. In
  // the table, a missing category or why leaves an empty cell, active users without seen users
  // print as 0 (3), and a tool with no users gets a placeholder. A kept tool whose detail is null
  // or unknown gets no How to connect it line. Build entries are numbered from 5.2, a null monthly
  // prints unknown, and the deadline line appears only with a next_renewal date.
  const SectionCase cases[] = {
      {"a title of 13 bytes names nobody",
       R"({"title": "Trelm Audit: "})",
       {"*A brief from Trelm Audit, for the person. Give", "for the person, who works alone"},
       {}},
      {"a name and an as-of date",
       R"({"title": "Trelm Audit: Sam Lee", "as_of": "2025-03-07"})",
       {"*A brief from Trelm Audit, as of 2025-03-07, for Sam Lee. Give", "for Sam Lee, who works alone"},
       {}},
      {"an unknown spend and one tool",
       R"({"currency": "GBP", "summary": {"tools": 1, "monthly_spend": null}})",
       {"Today they pay for 1 software tools, unknown GBP a month in all."},
       {}},
      {"section 3 cells",
       R"({"currency": "EUR", "decisions": [
             {"tool": "A", "category": "c", "monthly": 49.0, "decision": "consolidate", "into": "K",
              "users": {"active": 3}, "seen_in": ["x", "y"]},
             {"tool": "B", "monthly": 2.5, "decision": "cancel", "why": "w"}]})",
       {"| Tool | Category | Decision | Monthly (EUR) | Users seen (active) | Seen in | Why |\n"
        "|---|---|---|---|---|---|---|\n"
        "| A | c | consolidate into K | 49.0 | 0 (3) | x, y |  |\n"
        "| B |  | cancel | 2.5 | \xE2\x80\x93 |  | w |\n\nDecisions:"},
       {}},
      {"kept tools without a way to connect them",
       R"({"decisions": [{"tool": "K", "category": "chat", "decision": "keep", "why": "talk", "detail": null},
                         {"tool": "L", "category": "files", "decision": "keep", "detail": {"x": 1}, "also": "a"}]})",
       {"## 4. What to keep, and how to connect it\n\n### K (chat)\n\n- **Why it's kept:** talk.\n\n"
        "### L (files)\n\n- **Why it's kept:** .\n- **Also:** a (section 6).\n\n## 5."},
       {"How to connect it", "Nothing is kept."}},
      {"build decisions list records first and need a renewal text for a deadline",
       R"js({"currency": "GBP", "decisions": [
             {"tool": "F", "category": "forms", "monthly": null, "decision": "build", "why": "forms",
              "detail": {"accept": ["works"], "must_do": [], "records": ["form (title)"]},
              "cost": {"next_renewal": null}, "seen_in": ["expenses"]},
             {"tool": "G", "category": "crm", "monthly": 5, "decision": "build",
              "users": {"seen": 2}, "cost": {"next_renewal": "2025-06-01"}}]})js",
       {"### 5.2 Replacing F (forms)\n\n- **Its job today:** forms.\n"
        "- **Evidence of use:** no sign-in data; seen in expenses; unknown GBP a month.\n"
        "- **Records to model:**\n  - form (title)\n- **It must:**\n- **Accepted when:**\n  - works\n"
        "- **Moving the data:** export everything from F (its export in settings, or its API), import it, and show "
        "the person the counts on both sides before anything else.\n\n"
        "### 5.3 Replacing G (crm)\n\n- **Its job today:** .\n"
        "- **Evidence of use:** 2 user(s) seen, 0 active in the window; seen in ; 5 GBP a month.\n"
        "- **Moving the data:**",
        "- **Deadline:** it renews on 2025-06-01; the new app should be running alongside it well before, so the "
        "person can cancel in time.\n\n## 6."},
       {"No tool is marked *build*"}},
  };
  expect_sections(render_brief, cases);
}

TEST(RenderBrief, SectionsSixToTen) {
  // Right-sizing 5 seats with 2 unused gives pay for 3; 4.9 and 1.2 also come out as 3, while of
  // and a null saving print as given. Z sits only in a cancel stage with no cancel decision, so
  // section 6 says Nothing and Z is absent. A missing why leaves an empty sentence between two
  // full stops. Null logs bring the walkthrough request; the applications log alone brings its
  // description and no low-level one. Variants print before value flows, and an empty step leaves
  // nothing between two arrows.
  const SectionCase cases[] = {
      {"right-size lines follow Nothing when nothing is cancelled",
       R"({"currency": "GBP", "stages": [{"stage": "right-size seats", "items": [
             {"tool": "X", "of": 5, "unused_seats": 2, "by": "2025-06-01", "monthly": 24.0},
             {"tool": "Y", "of": 4.9, "unused_seats": 1.2, "by": null, "monthly": null}]},
           {"stage": "cancel what isn't used", "items": [{"tool": "Z"}]}]})",
       {"## 6. Cancel and consolidate (nothing to build)\n\nNothing.\n"
        "- **X:** pay for 3 seat(s), not 5, by 2025-06-01. Saves 24.0 GBP a month.\n"
        "- **Y:** pay for 3 seat(s), not 4.9, by the next renewal. Saves null GBP a month.\n\n## 7."},
       {"**Z:**"}},
      {"a cancel decision without a reason",
       R"({"currency": "GBP", "decisions": [{"tool": "X", "decision": "cancel", "monthly": 10.0}]})",
       {"\n\n- **X:** cancel. . Saves 10.0 GBP a month. The person exports its data first and cancels it "
        "themselves.\n\n## 7."},
       {"Nothing.\n"}},
      {"renewals to plan around",
       R"({"renewals": [{"tool": "R", "renews": "2025-06-01", "cadence": "yearly", "monthly": 1}]})",
       {"before its renewal.\n\nRenewal dates to plan around:\n\n- R: 2025-06-01 (yearly)\n\n## 8."},
       {}},
      {"no logs and no workflows",
       R"({"logs": null})",
       {"## 8. The work Trelm saw\n\nNo recordings of the person's work were given, so no workflows were measured: "
        "ask the person to walk you through a normal week in each tool before building its area, and write each "
        "step down as a checklist the app must support.\n\n## 9."},
       {"activity logs"}},
      {"the local app's logs: the applications log alone, and no workflows",
       R"({"logs": {"apps": {"file": "applications-log.csv", "rows": 3}}})",
       {"## 8. The work Trelm saw\n\n### The activity logs (attached, not printed here)\n\n"
        "Two timestamped logs come with this brief, as CSV files beside it. Read both before planning: the summary "
        "below only counts what they show event by event. Times are UTC (ISO 8601).\n\n"
        "- **`applications-log.csv`** (3 rows): **the high-level log**, which application was used, when, and for "
        "how long.",
        "(they belong on the same screen of the new app).\n\n"
        "No workflow model was given, so the cases aren't summarised here: the activity logs above hold the "
        "activity itself. Still, ask the person to walk you through a normal week in each tool before building its "
        "area, and write each step down as a checklist the app must support.\n\n## 9."},
       {"the low-level log", "No recordings"}},
      {"a workflow's blocks come in a fixed order",
       R"({"logs": null, "workflows": [{"value_flows": [{"from": "a", "to": "b", "cases": 1}],
           "transitions": {}, "variants": [{"cases": 2, "steps": ["open", "", "pay"]}], "case": "c", "cases": 2}]})",
       {"## 8. The work Trelm saw\n\n### c (2 cases seen)\n\n"
        "The ways a case went, most common first (the app must support each):\n\n"
        "- 2 case(s): open \xE2\x86\x92  \xE2\x86\x92 pay\n\n"
        "Values carried from one record into another (keep these links):\n\n"
        "- a \xE2\x86\x92 b (1 case(s))\n\n## 9."},
       {"Time between steps", "No recordings"}},
      {"the first non-empty active_means, and every question",
       R"({"decisions": [{"tool": "A", "decision": "decide", "users": {}},
                         {"tool": "B", "decision": "keep", "users": {"active_means": ""}},
                         {"tool": "C", "decision": "decide", "users": {"active_means": "signed in within 7 days of ?"}},
                         {"tool": "D", "decision": "keep", "users": {"active_means": "later"}}],
           "unknown": ["ACME LTD", {"app": "x", "sign_ins": 1}]})",
       {"Trelm saw their tools through the records it was given (a person counted active if they signed in within "
        "7 days of ?): charges,",
        "### Questions to start with\n\n"
        "- What is **A** for, and should the app take over its job, connect to it, or drop it?\n"
        "- What is **C** for, and should the app take over its job, connect to it, or drop it?\n"
        "- A charge or sign-in Trelm couldn't name: ACME LTD. What is it?\n"
        "- A charge or sign-in Trelm couldn't name: {\"app\":\"x\",\"sign_ins\":1}. What is it?\n"
        "- Is anyone else"},
       {"if they later"}},
  };
  // In the last case, active_means comes from C, the first non-empty one in decision order (A has
  // none, B an empty string), so D's is ignored. Questions are asked only for decide decisions; a
  // string unknown prints as given and an object as compact JSON.
  expect_sections(render_brief, cases);
}

TEST(RenderBrief, TheDecisionSetHasNineMembersNullWhenAbsent) {
  // The tools list is not copied into the decision set, and a null workflows stays null there.
  AuditJson audit = empty_audit_with(R"({"workflows": null, "tools": [{"vendor": "not copied"}]})");
  audit["title"] = "Trelm Audit: Zo\xC3\xAB";
  std::string brief = render_brief(audit);
  std::size_t fence = brief.find("```json\n");
  ASSERT_NE(fence, std::string::npos);
  // Skips the 8 bytes of the opening fence; the 5 bytes of newline, closing fence and newline are
  // cut before parsing.
  std::string block = brief.substr(fence + 8);
  ASSERT_THAT(block, EndsWith("\n```\n"));
  AuditJson decision_set = AuditJson::parse(block.substr(0, block.size() - 5));
  std::vector<std::string> keys;
  for (const auto& item : decision_set.items()) keys.push_back(item.key());
  // The expected key order is not alphabetical, so this checks the order the brief writes.
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "as_of", "currency", "summary", "if_you_build", "decisions",
                                            "stages", "renewals", "workflows"}));
  EXPECT_TRUE(decision_set["workflows"].is_null());
  // The title's bytes outside ASCII appear as written, not escaped, and each key is indented by
  // one space.
  EXPECT_THAT(block, HasSubstr("\"title\": \"Trelm Audit: Zo\xC3\xAB\",\n \"as_of\": null,\n"));
}

TEST(RenderBrief, ValuesOfTheWrongKindFailWithTheLibrarysTypeError) {
  // Each patch puts a value of the wrong kind where the brief reads one, from a number as the
  // title to a string where the logs' apps entry is an object.
  const char* const patches[] = {
      R"({"title": 5})",
      R"({"if_you_build": null})",
      R"({"summary": null})",
      R"({"decisions": [{"tool": 1, "decision": "keep"}]})",
      R"({"decisions": [{"tool": "B", "decision": "build", "detail": {"records": [1]}}]})",
      R"({"workflows": [{"case": "c", "cases": 1, "transitions": [{"from": 1, "to": "b"}]}]})",
      R"({"logs": {"apps": "applications-log.csv"}})",
  };
  // Rendering must fail with the library's type error rather than print a brief.
  for (const char* patch : patches) EXPECT_THROW(render_brief(empty_audit_with(patch)), AuditJson::type_error) << patch;
}

}  // namespace
}  // namespace trelm
