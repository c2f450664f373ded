/*
 * Checks the renewals, decisions and if_you_build sections that build_audit derives from the
 * discovery document's tools. Each test writes tools as JSON text and wraps them with
 * discovered_with, which sets as_of to 2024-06-01 unless another is given. It runs build_audit
 * through plan_inputs and compares either a joined list of names or the exact dump of a section,
 * so key order and number formatting are checked too.
 */
#include <gtest/gtest.h>

#include "audit/audit.hpp"
#include "tests/audit/plan_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::ordered_json;
using testing::decision_on;
using testing::discovered_with;
using testing::plan_inputs;

// The date is spliced in as raw JSON, so callers pass it quoted, as null or as any text. Every
// tool gets the same cost, so only the date tells them apart.
std::string renewing(const std::string& vendor, const std::string& date) {
  return R"({"vendor":")" + vendor + R"(","cost":{"cadence":"monthly","monthly":1.0,"next_renewal":)" + date + "}}";
}

// Each name is followed by a space, so expected lists end in one and an empty renewals section
// gives an empty string.
std::string renewal_tools(const ordered_json& audit) {
  std::string tools;
  for (const ordered_json& item : audit.at("renewals")) tools += item.at("tool").get<std::string>() + " ";
  return tools;
}

TEST(Renewals, ListsTheWindowFromTheAsOfDayOnward) {
  struct Case {
    int window;
    std::string listed;
  };
  const std::string tools = renewing("before", "\"2024-05-31\"") + "," + renewing("on the day", "\"2024-06-01\"") +
                            "," + renewing("day 90", "\"2024-08-30\"") + "," + renewing("day 91", "\"2024-08-31\"") +
                            "," + renewing("no date", "\"soon\"") + "," + renewing("null", "null") + "," +
                            R"({"vendor":"no cost"})";
  // The window is inclusive at both ends. From 2024-06-01, day 90 is 2024-08-30 (29 days to the
  // end of June, 31 in July, 30 into August), so 90 lists it and 91 adds 08-31. A window of 0
  // keeps only the as-of day and -1 lists nothing. A date before the as-of day, a non-date, a null
  // date and no cost are never listed.
  const Case cases[] = {{90, "on the day day 90 "}, {91, "on the day day 90 day 91 "}, {0, "on the day "}, {-1, ""}};
  for (const Case& c : cases) {
    AuditInputs inputs = plan_inputs(discovered_with(tools, "\"2024-06-01\""));
    inputs.renewal_window_days = c.window;
    EXPECT_EQ(renewal_tools(build_audit(inputs)), c.listed) << c.window;
  }
}

TEST(Renewals, WithoutAnAsOfDateAllAreListedSortedByDateText) {
  const std::string tools = renewing("oct", "\"2024-10-01\"") + "," + renewing("jul 15 a", "\"2024-07-15\"") + "," +
                            renewing("past", "\"2019-01-01\"") + "," + renewing("jul 1", "\"2024-07-01\"") + "," +
                            renewing("jul 15 b", "\"2024-07-15\"") + "," + renewing("no date", "\"soon\"") + "," +
                            renewing("null", "null");
  // A null, empty or non-date as_of turns the window off. Every tool with a next_renewal text is
  // listed, even one years past, in plain text order. So "soon" sorts after the digits, and the
  // two 2024-07-15 tools keep their input order. A null date is still left out.
  for (const std::string as_of : {"null", "\"\"", "\"not a date\""}) {
    std::string discovered = discovered_with(tools, as_of);
    EXPECT_EQ(renewal_tools(build_audit(plan_inputs(discovered))), "past jul 1 jul 15 a jul 15 b oct no date ")
        << as_of;
  }
  // A discovery document with no as_of key at all gives the same result.
  std::string without = R"({"tools":[)" + renewing("past", "\"2019-01-01\"") + "]}";
  EXPECT_EQ(renewal_tools(build_audit(plan_inputs(without))), "past ");
}

TEST(Renewals, ItemCopiesTheCostUnroundedWhileTheDecisionRounds) {
  const std::string tool =
      R"({"vendor":"Slack","cost":{"cadence":"yearly","monthly":12.345,"next_renewal":"2024-07-01"}})";
  const ordered_json audit = build_audit(plan_inputs(discovered_with(tool)));
  // The renewal item keeps the discovered 12.345 as it is, while the decision rounds it to two
  // places, 12.35.
  EXPECT_EQ(audit["renewals"].dump(),
            R"([{"tool":"Slack","renews":"2024-07-01","cadence":"yearly","monthly":12.345}])");
  EXPECT_EQ(decision_on(audit, "Slack")["monthly"].dump(), "12.35");

  // A cost holding only next_renewal still makes an item, with null cadence and null monthly.
  const std::string bare = R"({"vendor":"Bare","cost":{"next_renewal":"2024-07-01"}})";
  EXPECT_EQ(build_audit(plan_inputs(discovered_with(bare)))["renewals"].dump(),
            R"([{"tool":"Bare","renews":"2024-07-01","cadence":null,"monthly":null}])");
}

TEST(Decisions, StrongestActionFirstThenThePath) {
  // Two unused seats out of four, shared by three tools so each carries a seat finding.
  const std::string seats = R"("seats":{"paid":4,"unused":2,"unused_monthly":6.0,"basis":"given"})";
  const std::string tools =
      R"({"vendor":"Idle Build","path":"build","path_why":"small","users":{"active":0},"cost":{"monthly":9.0}},)"
      R"({"vendor":"Kept","category":"chat","path":"keep","path_why":"core","users":{"active":5},"cost":{"monthly":3.0},)" +
      seats +
      R"(},{"vendor":"Dropped Build","category":"chat","path":"build","users":{"active":1},"cost":{"monthly":2.0}},)"
      R"({"vendor":"Sized Keep","path":"keep","path_why":"fine",)" +
      seats + R"(},{"vendor":"Sized Consolidate","path":"consolidate",)" + seats +
      R"(},{"vendor":"Plain Keep","path":"keep"},)"
      R"({"vendor":"Builder","path":"build","path_why":"a form and a table","cost":{"monthly":4.0}},)"
      R"({"vendor":"Unknown"},)"
      R"({"vendor":"Odd Path","path":"migrate","path_why":"its category has no path in the catalog"})";
  struct Case {
    std::string tool;
    std::string expected;  // the decision without "users", "cost" and "seen_in"
  };
  // Cancel beats the path: Idle Build is on build but has zero active users and a cost. Dropped
  // Build shares the chat category with Kept, which has more active users, so it consolidates into
  // Kept. A consolidate path with seats still comes out keep with the seats note. Migrate, a path
  // the plan doesn't use, becomes decide with its path_why. No path gets the fixed catalog text. A
  // missing category reads "" and a missing cost gives a null monthly.
  const Case cases[] = {
      {"Idle Build",
       R"({"tool":"Idle Build","category":"","monthly":9.0,"decision":"cancel","why":"paid for and not used in the window"})"},
      {"Dropped Build",
       R"({"tool":"Dropped Build","category":"chat","monthly":2.0,"decision":"consolidate","into":"Kept",)"
       R"("why":"another tool does the same job and is used more: Kept"})"},
      {"Kept", R"({"tool":"Kept","category":"chat","monthly":3.0,"decision":"keep","why":"core"})"},
      {"Sized Keep",
       R"({"tool":"Sized Keep","category":"","monthly":null,"decision":"keep","why":"fine","also":"right-size seats"})"},
      {"Sized Consolidate", R"({"tool":"Sized Consolidate","category":"","monthly":null,"decision":"keep","why":"",)"
                            R"("also":"right-size seats"})"},
      {"Plain Keep", R"({"tool":"Plain Keep","category":"","monthly":null,"decision":"keep","why":""})"},
      {"Builder", R"({"tool":"Builder","category":"","monthly":4.0,"decision":"build","why":"a form and a table"})"},
      {"Unknown", R"({"tool":"Unknown","category":"","monthly":null,"decision":"decide",)"
                  R"("why":"not in the catalog: decide with the person what it's for"})"},
      {"Odd Path", R"({"tool":"Odd Path","category":"","monthly":null,"decision":"decide",)"
                   R"("why":"its category has no path in the catalog"})"},
  };
  const ordered_json audit = build_audit(plan_inputs(discovered_with(tools)));
  // There is one decision per tool, nine here, so no tool is dropped or doubled.
  ASSERT_EQ(audit["decisions"].size(), 9u);
  for (const Case& c : cases) {
    ordered_json decision = decision_on(audit, c.tool);
    ASSERT_FALSE(decision.is_null()) << c.tool;
    // These three are copies of the tool's own fields, checked in the next test, so they are
    // erased before the exact comparison.
    decision.erase("users");
    decision.erase("cost");
    decision.erase("seen_in");
    EXPECT_EQ(decision.dump(), c.expected) << c.tool;
  }
  // Idle Build and Dropped Build are on the build path too, but only tools whose decision stays
  // build are listed.
  EXPECT_EQ(audit["if_you_build"]["tools"].dump(), R"(["Builder"])");
}

TEST(Decisions, CopyTheToolsDetailUsersCostAndSources) {
  const std::string tool =
      R"({"vendor":"Notion","category":"docs","path":"build","path_why":"pages",)"
      R"("path_detail":{"records":["page"],"integrate":"api"},"users":{"seen":3,"active":2},)"
      R"("cost":{"monthly":0,"cadence":"monthly"},"seen_in":["expenses","sign-ins"],"declared":true})";
  const ordered_json audit = build_audit(plan_inputs(discovered_with(tool + R"(,{"vendor":"Bare"})")));
  // Inputs are plain json, so the copied detail, users and cost come out with sorted keys.
  // path_detail is written as detail, a monthly cost of 0 gives a null monthly, and declared is
  // not copied.
  EXPECT_EQ(audit["decisions"][0].dump(),
            R"({"tool":"Notion","category":"docs","monthly":null,"decision":"build","why":"pages",)"
            R"("detail":{"integrate":"api","records":["page"]},"users":{"active":2,"seen":3},)"
            R"("cost":{"cadence":"monthly","monthly":0},"seen_in":["expenses","sign-ins"]})");
  // A tool with none of those fields gets an empty seen_in list and no users, cost or detail keys.
  EXPECT_EQ(audit["decisions"][1].dump(),
            R"({"tool":"Bare","category":"","monthly":null,"decision":"decide",)"
            R"("why":"not in the catalog: decide with the person what it's for","seen_in":[]})");
}

TEST(IfYouBuild, CountsTheBuildToolsCostsOnTopOfTheStages) {
  struct Case {
    const char* name;
    std::string tools;
    std::string expected;
  };
  const std::string stage_tools =  // a cancel stage of 30.0
      R"({"vendor":"Idle","path":"build","users":{"active":0},"cost":{"monthly":30.0}})";
  const std::string tail =
      R"("not_counted":"your own hosting and upkeep, and the time to build: not estimated",)"
      R"("basis":"each build tool's monthly cost from discover; tools cancelled or consolidated are counted there, not here"})";
  // Dear's 100.0 plus the 30.0 stage gives 130.0, and Free, with no cost, is listed but adds
  // nothing. A and B sum to 0.007, which rounds to 0.01 a month. The yearly 0.084 rounds to 0.08,
  // not to 12 times the rounded 0.01. Refunded is listed, but its negative cost stays out of the
  // sum.
  const Case cases[] = {
      {"two build tools",
       stage_tools + R"(,{"vendor":"Dear","path":"build","cost":{"monthly":100.0}},{"vendor":"Free","path":"build"})",
       R"({"tools":["Dear","Free"],"monthly_saving":100.0,"yearly_saving":1200.0,"total_with_stages_monthly":130.0,)" +
           tail},
      {"no build tools", stage_tools,
       R"({"tools":[],"monthly_saving":0.0,"yearly_saving":0.0,"total_with_stages_monthly":30.0,)" + tail},
      {"each figure from the unrounded sum",
       R"({"vendor":"A","path":"build","cost":{"monthly":0.004}},{"vendor":"B","path":"build","cost":{"monthly":0.003}})",
       R"({"tools":["A","B"],"monthly_saving":0.01,"yearly_saving":0.08,"total_with_stages_monthly":0.01,)" + tail},
      {"a cost below 0 left out",
       R"({"vendor":"Paid","path":"build","cost":{"monthly":20.0}},)"
       R"({"vendor":"Refunded","path":"build","cost":{"monthly":-8.78}})",
       R"({"tools":["Paid","Refunded"],"monthly_saving":20.0,"yearly_saving":240.0,"total_with_stages_monthly":20.0,)" +
           tail},
  };
  for (const Case& c : cases) {
    const ordered_json audit = build_audit(plan_inputs(discovered_with(c.tools)));
    EXPECT_EQ(audit["if_you_build"].dump(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace trelm
