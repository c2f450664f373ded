/*
 * Checks that render_report turns an audit JSON into a Markdown report. It is tested three ways:
 * against stored golden reports, section by section from small hand-made audits through
 * expect_sections, and for type errors. In the type-error case, a field of the wrong type must
 * raise the JSON library's type_error.
 */
#include <gtest/gtest.h>

#include <string>

#include "audit/render.hpp"
#include "tests/audit/golden_files.hpp"

namespace trelm {
namespace {

using testing::empty_audit_with;
using testing::expect_sections;
using testing::golden_audit;
using testing::SectionCase;

TEST(RenderReport, MatchesTheGoldenReports) {
  // Each audit_*.json golden input is rendered, and the result is compared with the report_*.md
  // golden file of the same case name.
  for (const testing::GoldenCase& c : testing::golden_cases(testing::kAuditGolden, "audit_*.json")) {
    const std::string report = render_report(golden_audit(c.input.filename().string()));
    EXPECT_TRUE(testing::matches_golden(testing::golden_file(testing::kAuditGolden, "report_*.md", c.name), report))
        << c.name;
  }
}

TEST(RenderReport, SectionsFollowTheDocument) {
  // Worked cases: a cancel line ends "before" the readable renewal date. A null renewal gives "the
  // next renewal", and a tool with no cost gives a plain "cancel". 1.005 shows as 1.00. Right-size
  // cuts 5.9 and 2.7 toward zero to 5 and 2, so 3 seats are used. A stage with an unknown name
  // lists its items as compact JSON.
  const SectionCase cases[] = {
      {"one tool is singular, also as a floating 1",
       R"({"summary": {"tools": 1.0}})",
       {"**Trelm found 1.0 tool, but no costs: add a card or bank statement to see what they cost and what you'd "
        "save.**\n\n"},
       {}},
      {"costs without a build plan",
       R"({"currency": "USD", "as_of": "2025-12-31T10:00:00Z",
           "summary": {"tools": 1, "monthly_spend": 1234.5},
           "tools": [{"cost": {"cadence": "monthly", "monthly": 10, "next_renewal": null}, "vendor": "X"}]})",
       {"# Trelm Audit\n\nAs of 31 Dec 2025.\n\n**You pay about $1,234.50 a month for 1 tool. You could save $0.00 a "
        "month ($0.00 a year) without building anything.**\n\n",
        "|---|---|---|---|---|---|\n| X | $10.00 | monthly | \xE2\x80\x93 | \xE2\x80\x93 |  |\n\nBased on:"},
       {"## Build your own software", "## Renewals coming"}},
      {"a cancel line ends with the tool's renewal when it has a cost",
       R"({"currency": "CHF",
           "tools": [{"cost": {"next_renewal": "2025-06-01"}, "vendor": "A"},
                     {"cost": {"next_renewal": null}, "vendor": "B"}, {"vendor": "C"}],
           "stages": [{"stage": "cancel what isn't used", "monthly_saving": 1234.5, "items": [
             {"tool": "A", "monthly": 12, "why": "idle"}, {"tool": "B", "monthly": null},
             {"tool": "C", "monthly": 1.005}]}]})",
       {"### 1. Cancel what you don't use: saves 1,234.50 CHF a month\n\n"
        "- **A** (12.00 CHF a month): idle. Export what you need from it, then cancel before 1 Jun 2025.\n"
        "- **B** (\xE2\x80\x93 a month): . Export what you need from it, then cancel before the next renewal.\n"
        "- **C** (1.00 CHF a month): . Export what you need from it, then cancel.\n\n## "},
       {}},
      {"action cells",
       R"({"currency": "GBP", "decisions": [{"tool": "K", "decision": "keep", "also": null, "monthly": 3},
                         {"tool": "Q", "decision": "consolidate", "why": "w"},
                         {"tool": "W", "decision": "weird", "why": "x", "monthly": -2}]})",
       {"| K | Keep it, with fewer seats |  | \xC2\xA3"
        "3.00 |\n",
        "| Q | Move to  | w | \xE2\x80\x93 |\n",
        "| W | Decide what it's for | x | -\xC2\xA3"
        "2.00 |\n\n## "},
       {}},
      {"a stage of another kind, and one that saves money as well as something else",
       R"({"currency": "GBP", "stages": [{"stage": "tidy up", "monthly_saving": null, "saves": "time", "items": [{"a": 1, "b": [true]}]},
                      {"stage": "x", "monthly_saving": 5, "saves": "y", "items": []},
                      {"stage": "retire the glue that could go", "items": [{"component": "job"}]}]})",
       {"## Start with these, cheapest first\n\n### 1. tidy up\n\n- {\"a\":1,\"b\":[true]}\n\nThis saves time.\n\n"
        "### 2. x: saves \xC2\xA3"
        "5.00 a month\n\n\n"
        "### 3. Retire scripts and automations that could go\n\n- **job:** .\n\n## "},
       {"This saves y"}},
      {"right-size seats cut floating counts toward zero",
       R"({"currency": "GBP", "stages": [{"stage": "right-size seats", "monthly_saving": 0.5, "items": [
             {"tool": "S", "of": 5.9, "unused_seats": 2.7, "by": "soon", "monthly": 0.5}]}]})",
       {"- **S:** you pay for 5 seats and 3 are used. Drop 2 by soon to save \xC2\xA3"
        "0.50 a month.\n"},
       {}},
      {"undeclared tools are listed only when some tool is declared",
       R"({"undeclared": ["X"], "tools": [{"declared": false, "vendor": "X"}]})",
       {"| X | \xE2\x80\x93 | \xE2\x80\x93 | \xE2\x80\x93 | \xE2\x80\x93 |  |\n"},
       {"## Tools nobody declared"}},
      {"a consolidation, a renewal and a tool with users, seats and three sources",
       R"({"currency": "USD",
           "tools": [{"vendor": "Slack", "cost": {"monthly": 87.5, "cadence": "monthly", "next_renewal": "2024-07-05"},
                      "users": {"seen": 12, "active": 9}, "seats": {"paid": 15, "unused": 6},
                      "seen_in": ["expenses", "sign-ins", "browser history"]}],
           "stages": [{"stage": "consolidate tools doing the same job", "monthly_saving": 12, "items": [
             {"category": "chat", "keep": "Slack", "drop": ["Teams", "Discord"], "monthly": 12}]}],
           "renewals": [{"tool": "Slack", "renews": "2024-07-05", "cadence": "monthly", "monthly": 87.5}]})",
       {"### 1. Use one tool per job: saves $12.00 a month\n\n"
        "- **chat:** keep Slack (the one used most), and move what's in Teams and Discord into it. Saves $12.00 a "
        "month.\n\n## ",
        "## Renewals coming\n\n| Tool | Renews | How often | Monthly |\n|---|---|---|---|\n"
        "| Slack | 5 Jul 2024 | monthly | $87.50 |\n\n## ",
        "| Slack | $87.50 | monthly | 12 (9) | 6 of 15 | expenses, sign-ins and browser history |\n"},
       {}},
      {"overlap",
       R"({"overlap": [{"capability": "bill", "case": "invoice", "done_by": ["a"]}]})",
       {"## Work done more than once\n\n- **bill** (invoice): done by a.\n\n## What this audit can't see"},
       {}},
  };
  // expect_sections renders each case's audit and checks the listed fragments against the report.
  expect_sections(render_report, cases);
}

// Each patch is applied through empty_audit_with. A field of the wrong type, such as a numeric
// title or a null seat count, must make render_report throw AuditJson::type_error.
TEST(RenderReport, ValuesOfTheWrongKindFailWithTheLibrarysTypeError) {
  const char* const patches[] = {
      R"({"title": 5})",
      R"({"summary": null})",
      R"({"decisions": [{"tool": 1, "decision": "keep"}]})",
      R"({"tools": [{"declared": "yes", "vendor": "X"}]})",
      R"({"stages": [{"stage": "right-size seats", "items": [{"tool": "X", "of": null}]}]})",
  };
  for (const char* patch : patches)
    EXPECT_THROW(render_report(empty_audit_with(patch)), AuditJson::type_error) << patch;
}

}  // namespace
}  // namespace trelm
