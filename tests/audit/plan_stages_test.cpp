/*
 * Tests how the audit plans savings. date_to_day turns a leading date into a count of days from
 * 1970-01-01, and consolidation_order ranks two tools against each other. build_audit takes
 * discovered tools, plus an optional model, wrapped by the fixture's plan_inputs and
 * discovered_with, and writes stages that stage_named finds by the names in stage_names.hpp. The
 * cases cover the cancel, consolidate, right-size and retire stages, the order the stages are
 * written in, and how each stage's saving is rounded before the summary adds them up. They also
 * check that a value of the wrong JSON type raises the library's own exception.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "audit/audit.hpp"
#include "audit/stage_names.hpp"
#include "tests/audit/plan_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::discovered_with;
using ::testing::HasSubstr;
using testing::plan_inputs;
using testing::stage_named;
using ::testing::ThrowsMessage;

// date_to_day reads year, month and day from the start of the text and counts days from
// 1970-01-01. A month or day out of range carries forward instead of failing. Text it cannot read
// gives -1, which is also the real value for 1969-12-31, so -1 alone cannot tell a missing date
// from the day before 1970.
TEST(DateToDay, ReadsALeadingDateWithoutRangeChecks) {
  struct Case {
    std::string text;
    int day;
  };
  // Worked example: 2024-02-29 is day 19782, so "2024-02-30" is one day later at 19783, the same
  // day as 2024-03-01. A trailing time is ignored, and a leading space with a one-digit month or
  // day still reads.
  const Case cases[] = {
      {"1970-01-01", 0},
      {"2024-02-29", 19782},
      {"2024-02-29T10:00:00Z", 19782},
      {"2024-13-01", 20089},  // carried over into 2025-01-01
      {"2024-02-30", 19783},  // 2024-03-01
      {" 2024-1-5", 19727},
      {"1969-12-31", -1},
      {"abc", -1},
      {"", -1},
      {"2024-06", -1},
      {"+2024-01-01", -1},  // the sign takes one of the year's four characters
      {"20240101", -1},
  };
  // The case text is streamed into the failure message, so a failing row names itself.
  for (const Case& c : cases) EXPECT_EQ(date_to_day(c.text), c.day) << c.text;
  // Backs up the month-13 row: 2025-01-01 has the same number, 20089, that "2024-13-01" carried
  // over to.
  EXPECT_EQ(date_to_day("2025-01-01"), 20089);
}

// consolidation_order(a, b) is true when a goes before b. More active users win first. Only on a
// tie does the higher monthly cost win. A tool with no users entry ranks as if it had zero, which
// is why active 0 at 9.0 still beats a tool with no users at 1.0. Equal tools give false, so the
// order is strict and suits a stable sort.
TEST(ConsolidationOrder, MostActiveThenDearest) {
  struct Case {
    const char* a;
    const char* b;
    bool a_first;
  };
  const Case cases[] = {
      {R"({"users":{"active":5},"cost":{"monthly":2.0}})", R"({"users":{"active":3},"cost":{"monthly":10.0}})", true},
      {R"({"users":{"active":3},"cost":{"monthly":10.0}})", R"({"users":{"active":5},"cost":{"monthly":2.0}})", false},
      {R"({"cost":{"monthly":8.0}})", R"({"cost":{"monthly":5.0}})", true},
      {R"({"cost":{"monthly":5.0}})", R"({"cost":{"monthly":8.0}})", false},
      {R"({"cost":{"monthly":5.0}})", R"({"cost":{"monthly":5.0}})", false},
      {R"({"users":{"active":0},"cost":{"monthly":9.0}})", R"({"cost":{"monthly":1.0}})", true},
      {R"({"users":{"active":1}})", R"({"cost":{"monthly":100.0}})", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(consolidation_order(json::parse(c.a), json::parse(c.b)), c.a_first) << c.a << " vs " << c.b;
}

// A tool is cancelled when its active users read as zero and its monthly cost is above zero. Here
// false and 0.5 both count as no active user. A missing users entry, a zero or null cost, or no
// cost at all keeps the tool.
TEST(CancelStage, TakesPaidToolsThatNobodyUsed) {
  struct Case {
    const char* tool;
    bool cancelled;
  };
  const Case cases[] = {
      {R"({"vendor":"A","users":{"active":0},"cost":{"monthly":10.0}})", true},
      {R"({"vendor":"A","users":{"active":false},"cost":{"monthly":10.0}})", true},
      {R"({"vendor":"A","users":{"active":0.5},"cost":{"monthly":10.0}})", true},
      {R"({"vendor":"A","users":{"active":0},"cost":{"monthly":0.0}})", false},
      {R"({"vendor":"A","users":{"active":0},"cost":{"monthly":null}})", false},
      {R"({"vendor":"A","users":{"active":0}})", false},
      {R"({"vendor":"A","cost":{"monthly":10.0}})", false},
      {R"({"vendor":"A","users":{"active":1},"cost":{"monthly":10.0}})", false},
  };
  for (const Case& c : cases) {
    // Each case builds a whole audit, so the stage and the per-tool decision are checked together
    // and must agree.
    const ordered_json audit = build_audit(plan_inputs(discovered_with(c.tool)));
    const ordered_json stage = stage_named(audit, kCancelStage);
    EXPECT_EQ(!stage.is_null(), c.cancelled) << c.tool;
    EXPECT_EQ(testing::decision_on(audit, "A").at("decision") == "cancel", c.cancelled) << c.tool;
  }
}

// A NaN cost fails the "above zero" test, because every comparison with NaN is false. So the tool
// is neither cancelled nor counted in the summary's saving.
TEST(CancelStage, ACostThatIsNotANumberIsNotAboveZero) {
  AuditInputs inputs = plan_inputs(discovered_with(R"({"vendor":"A","users":{"active":0},"cost":{"monthly":0.0}})"));
  // The NaN is put in after parsing because JSON text has no way to write NaN.
  inputs.discovered["tools"][0]["cost"]["monthly"] = std::numeric_limits<double>::quiet_NaN();
  const ordered_json audit = build_audit(inputs);
  EXPECT_TRUE(stage_named(audit, kCancelStage).is_null()) << audit["stages"].dump();
  EXPECT_NE(testing::decision_on(audit, "A").at("decision"), "cancel");
  EXPECT_EQ(audit["summary"]["potential_monthly_saving"], 0.0);
}

// The item keeps 12.345 exactly, while the stage's monthly_saving and the summary both show it
// rounded to two places, 12.35. Comparing the whole dump also fixes the key order and every fixed
// string.
TEST(CancelStage, ItemKeepsTheUnroundedCostAndTheStageRoundsIt) {
  const ordered_json audit =
      build_audit(plan_inputs(discovered_with(R"({"vendor":"Idle","users":{"active":0},"cost":{"monthly":12.345}})")));
  const ordered_json stage = stage_named(audit, kCancelStage);
  EXPECT_EQ(stage.dump(),
            R"({"stage":"cancel what isn't used","effort":"none: cancel before the renewal","monthly_saving":12.35,)"
            R"("items":[{"tool":"Idle","monthly":12.345,"why":"nobody used it within the window",)"
            R"("basis":"discover: sign-ins and expenses"}],"basis":"discover and model, per item"})");
  EXPECT_EQ(audit["summary"]["potential_monthly_saving"], 12.35);
}

// The model's simplicity.services_paid_for.paid entries with used false add cancel items named as
// the model writes them. "quiet-co" takes the discovered cost of "Quiet Co", so the match ignores
// case and treats a hyphen like a space. An unmatched name gets a null cost. A duplicate entry
// gives a duplicate item. An entry whose used is true or missing gives none.
TEST(CancelStage, ModelRuleCancelsSystemsNothingCalled) {
  const std::string tools = R"({"vendor":"Idle","users":{"active":0},"cost":{"monthly":10.0}},)"
                            R"({"vendor":"Quiet Co","users":{"active":4},"cost":{"monthly":7.5}},)"
                            R"({"vendor":"Free","cost":{"monthly":0}})";
  const std::string model = R"({"simplicity":{"services_paid_for":{"paid":[)"
                            R"({"system":"IDLE","used":false},)"
                            R"({"system":"quiet-co","used":false},)"
                            R"({"system":"Ghost","used":false},)"
                            R"({"system":"Free","used":false},)"
                            R"({"system":"Busy","used":true},)"
                            R"({"system":"Unknown"},)"
                            R"({"system":"Ghost","used":false}]}}})";
  const ordered_json audit = build_audit(plan_inputs(discovered_with(tools), model));
  const ordered_json stage = stage_named(audit, kCancelStage);
  ASSERT_FALSE(stage.is_null());
  const ordered_json expected = ordered_json::parse(R"([
    {"tool":"Idle","monthly":10.0,"why":"nobody used it within the window","basis":"discover: sign-ins and expenses"},
    {"tool":"quiet-co","monthly":7.5,"why":"nothing called it in the recorded window","basis":"model: recordings; cost: discover"},
    {"tool":"Ghost","monthly":null,"why":"nothing called it in the recorded window","basis":"model: recordings; no cost found for it"},
    {"tool":"Free","monthly":0.0,"why":"nothing called it in the recorded window","basis":"model: recordings; cost: discover"},
    {"tool":"Ghost","monthly":null,"why":"nothing called it in the recorded window","basis":"model: recordings; no cost found for it"}
  ])");
  // Discover's Idle item comes first, and the model's "IDLE" adds no second item for the same
  // tool. The rest follow the model's list order, including a tool that costs nothing.
  EXPECT_EQ(stage["items"].dump(), expected.dump());
  // Worked total: 10.0 + 7.5 + 0.0 = 17.5. The two Ghost items have a null cost and add nothing.
  EXPECT_EQ(stage["monthly_saving"], 17.5);
  // The decision is found under the discovered vendor name, even though the stage item carries the
  // model's spelling.
  EXPECT_EQ(testing::decision_on(audit, "Quiet Co").at("decision"), "cancel");
  EXPECT_EQ(testing::decision_on(audit, "Free").at("decision"), "cancel");
}

// Each category with two or more tools gives one item. It keeps the tool that consolidation_order
// ranks first, with discovery order breaking ties, and drops the rest in ranked order. monthly
// adds up the dropped tools' costs. In the last row, C at 2.003 plus A at 1.001 gives 3.004, shown
// as 3.0. B's missing cost does not stop it being kept.
TEST(ConsolidateStage, KeepsTheMostActiveThenTheDearestThenTheEarlier) {
  struct Case {
    const char* name;
    std::string tools;
    std::string keep;
    std::string drop;
    double monthly;
  };
  const Case cases[] = {
      {"more users beat a higher cost",
       R"({"vendor":"A","category":"chat","users":{"active":3},"cost":{"monthly":10.0}},)"
       R"({"vendor":"B","category":"chat","users":{"active":5},"cost":{"monthly":2.0}})",
       "B", R"(["A"])", 10.0},
      {"without users the dearer is kept",
       R"({"vendor":"A","category":"chat","cost":{"monthly":5.0}},)"
       R"({"vendor":"B","category":"chat","cost":{"monthly":8.0}})",
       "B", R"(["A"])", 5.0},
      {"equal tools keep the discovery order",
       R"({"vendor":"A","category":"chat","users":{"active":2},"cost":{"monthly":4.0}},)"
       R"({"vendor":"B","category":"chat","users":{"active":2},"cost":{"monthly":4.0}})",
       "A", R"(["B"])", 4.0},
      {"the dropped tools follow the sorted order",
       R"({"vendor":"A","category":"chat","users":{"active":1},"cost":{"monthly":1.001}},)"
       R"({"vendor":"B","category":"chat","users":{"active":9}},)"
       R"({"vendor":"C","category":"chat","users":{"active":4},"cost":{"monthly":2.003}})",
       "B", R"(["C","A"])", 3.0},
  };
  for (const Case& c : cases) {
    const ordered_json audit = build_audit(plan_inputs(discovered_with(c.tools)));
    const ordered_json stage = stage_named(audit, kConsolidateStage);
    ASSERT_FALSE(stage.is_null()) << c.name;
    ASSERT_EQ(stage["items"].size(), 1u) << c.name;
    const ordered_json& item = stage["items"][0];
    // keys_of pins the order of the item's keys, not just which keys are present.
    EXPECT_EQ(testing::keys_of(item), "category,keep,drop,monthly,basis") << c.name;
    EXPECT_EQ(item["category"], "chat") << c.name;
    EXPECT_EQ(item["keep"], c.keep) << c.name;
    EXPECT_EQ(item["drop"].dump(), c.drop) << c.name;
    EXPECT_EQ(item["monthly"], c.monthly) << c.name;
    EXPECT_EQ(item["basis"], "discover: the catalog's category; kept: the most active users, then the dearest")
        << c.name;
    EXPECT_EQ(stage["monthly_saving"], c.monthly) << c.name;
    // A's decision is "consolidate" exactly when A is not the tool kept.
    EXPECT_EQ(testing::decision_on(audit, "A").at("decision") == "consolidate", c.keep != "A") << c.name;
  }
}

// Categories are compared byte for byte, so "Beta" and "alpha" are separate groups. An empty or
// missing category forms no group. A tool already cancelled is left out before grouping.
TEST(ConsolidateStage, GroupsByCategoryInByteOrderAndSkipsCancelledTools) {
  const std::string tools = R"({"vendor":"Z1","category":"zeta","users":{"active":2},"cost":{"monthly":3.0}},)"
                            R"({"vendor":"Z2","category":"zeta","users":{"active":1},"cost":{"monthly":3.0}},)"
                            R"({"vendor":"Idle","category":"alpha","users":{"active":0},"cost":{"monthly":9.0}},)"
                            R"({"vendor":"Lone","category":"alpha","users":{"active":2},"cost":{"monthly":9.0},)"
                            R"("seats":{"paid":5,"unused":3,"unused_monthly":5.4,"basis":"given"}},)"
                            R"({"vendor":"B1","category":"Beta","cost":{"monthly":1.0}},)"
                            R"({"vendor":"B2","category":"Beta","cost":{"monthly":2.0}},)"
                            R"({"vendor":"N1","category":"","cost":{"monthly":1.0}},)"
                            R"({"vendor":"N2","cost":{"monthly":1.0}})";
  const ordered_json audit = build_audit(plan_inputs(discovered_with(tools)));
  const ordered_json stage = stage_named(audit, kConsolidateStage);
  ASSERT_FALSE(stage.is_null());
  ASSERT_EQ(stage["items"].size(), 2u);
  EXPECT_EQ(stage["items"][0]["category"], "Beta");
  EXPECT_EQ(stage["items"][1]["category"], "zeta");
  // Worked: Z2's 3.0 (fewer users than Z1) plus B1's 1.0 (cheaper than B2) gives 4.0. N1 and N2
  // add nothing.
  EXPECT_EQ(stage["monthly_saving"], 4.0);
  // The cancelled tool leaves Lone alone in its group: not kept, so right-sized.
  const ordered_json right_size = stage_named(audit, kRightSizeStage);
  // With Idle cancelled, Lone has no partner in "alpha", so it is neither kept nor dropped. Its
  // unused seats then put it in the right-size stage.
  ASSERT_FALSE(right_size.is_null());
  EXPECT_EQ(right_size["items"][0]["tool"], "Lone");
  EXPECT_EQ(testing::decision_on(audit, "Idle").at("decision"), "cancel");
}

// A tool with unused seats is right-sized. Its saving is the smaller of its monthly cost and
// seats.unused_monthly, or unused_monthly alone when it has no cost. "by" is the cost's
// next_renewal, or null. Zero unused seats, a cancelled tool, or a tool in a consolidated category
// (kept or dropped) gives no item.
TEST(RightSizeStage, SavesTheCheaperOfCostAndUnusedSeats) {
  struct Case {
    const char* name;
    std::string tools;
    std::string items;  // compact JSON of the stage's items, or "" for no stage
  };
  // Shared seats fragment: 2 of 5 seats unused, worth 50.0 a month.
  const std::string seats = R"("seats":{"paid":5,"unused":2,"unused_monthly":50.0,"basis":"given; a seat's price"})";
  // Worked: a cost of 30.0 is below the seats' 50.0, so the saving is 30.0. A cost of 80.0 is
  // above it, so the saving is 50.0.
  const Case cases[] = {
      {"cost below the seats' cost",
       R"({"vendor":"S","cost":{"monthly":30.0,"next_renewal":"2024-07-01"},)" + seats + "}",
       R"([{"tool":"S","unused_seats":2,"of":5,"monthly":30.0,"by":"2024-07-01","basis":"given; a seat's price"}])"},
      {"no cost", R"({"vendor":"S",)" + seats + "}",
       R"([{"tool":"S","unused_seats":2,"of":5,"monthly":50.0,"by":null,"basis":"given; a seat's price"}])"},
      {"cost above", R"({"vendor":"S","cost":{"monthly":80.0,"next_renewal":null},)" + seats + "}",
       R"([{"tool":"S","unused_seats":2,"of":5,"monthly":50.0,"by":null,"basis":"given; a seat's price"}])"},
      {"no unused seats", R"({"vendor":"S","seats":{"paid":5,"unused":0,"unused_monthly":0.0,"basis":"given"}})", ""},
      {"kept in a consolidation",
       R"({"vendor":"S","category":"c","users":{"active":3},"cost":{"monthly":30.0},)" + seats +
           R"(},{"vendor":"T","category":"c","users":{"active":1},"cost":{"monthly":1.0},)" + seats + "}",
       ""},
      {"cancelled", R"({"vendor":"S","users":{"active":0},"cost":{"monthly":30.0},)" + seats + "}", ""},
  };
  for (const Case& c : cases) {
    const ordered_json stage = stage_named(build_audit(plan_inputs(discovered_with(c.tools))), kRightSizeStage);
    if (c.items.empty()) {
      EXPECT_TRUE(stage.is_null()) << c.name;
      continue;
    }
    ASSERT_FALSE(stage.is_null()) << c.name;
    EXPECT_EQ(stage["items"].dump(), c.items) << c.name;
    EXPECT_EQ(stage["effort"], "none: an admin change, by the renewal date") << c.name;
    EXPECT_EQ(stage["basis"], "discover: seats paid minus the users active in the window") << c.name;
  }
}

// Stages are written right-size, cancel, consolidate, then retire, and retire appears only when a
// model is given. Retire lists components classed independently_removable or
// replaceable_after_dependents_change. A component keeps its id's JSON type, so 7 stays a number.
// A missing reason or confidence becomes "". A load_bearing or empty class is skipped.
TEST(Stages, WrittenRightSizeCancelConsolidateThenRetire) {
  const std::string tools =
      R"({"vendor":"Idle","users":{"active":0},"cost":{"monthly":10.004}},)"
      R"({"vendor":"Chat A","category":"chat","users":{"active":3},"cost":{"monthly":2.0}},)"
      R"({"vendor":"Chat B","category":"chat","users":{"active":1},"cost":{"monthly":1.0}},)"
      R"({"vendor":"Seats","seats":{"paid":9,"unused":4,"unused_monthly":20.004,"basis":"given"}})";
  const std::string model = R"({"components":[
      {"id":"cron-sync","replaceability":{"class":"independently_removable","reason":"nothing reads it","confidence":"high"}},
      {"id":7,"replaceability":{"class":"replaceable_after_dependents_change"}},
      {"id":"core","replaceability":{"class":"load_bearing","reason":"x","confidence":"high"}},
      {"id":"blank","replaceability":{}}]})";
  // The model is passed as the text "null" when it is absent, so the same tools run through both
  // paths.
  for (const bool with_model : {false, true}) {
    const ordered_json audit = build_audit(plan_inputs(discovered_with(tools), with_model ? model : "null"));
    std::string names;
    for (const ordered_json& stage : audit["stages"]) names += stage["stage"].get<std::string>() + "|";
    EXPECT_EQ(names, std::string(kRightSizeStage) + "|" + kCancelStage + "|" + kConsolidateStage + "|" +
                         (with_model ? std::string(kRetireStage) + "|" : ""));
    // 10.004 + 1.0 + 20.004 are stored as 10.0, 1.0 and 20.0: the total adds those.
    EXPECT_EQ(audit["summary"]["potential_monthly_saving"], 31.0) << with_model;
    EXPECT_EQ(audit["summary"]["potential_yearly_saving"], 372.0) << with_model;
  }
  const ordered_json retire = stage_named(build_audit(plan_inputs(discovered_with(tools), model)), kRetireStage);
  EXPECT_EQ(
      retire.dump(),
      R"({"stage":"retire the glue that could go","effort":"Trelm's stages: plan, replay, two approvals",)"
      R"x("monthly_saving":null,"saves":"maintenance and failure points, not a bill (unless its host or tool is paid for)",)x"
      R"("items":[{"component":"cron-sync","class":"independently_removable","reason":"nothing reads it","confidence":"high"},)"
      R"({"component":7,"class":"replaceable_after_dependents_change","reason":"","confidence":""}],)"
      R"("basis":"model: replaceability, from code, recordings and the deployment"})");
}

// The summary adds each stage's saving after rounding: 10.0 + 20.0 = 30.0, not the unrounded
// 30.008. The dumps check for "30.0", a floating value, and the if_you_build total shows the same
// figure.
TEST(Stages, TotalAddsTheRoundedStageSavings) {
  const std::string tools =
      R"({"vendor":"Idle","users":{"active":0},"cost":{"monthly":10.004}},)"
      R"({"vendor":"Seats","seats":{"paid":9,"unused":4,"unused_monthly":20.004,"basis":"given"}})";
  const ordered_json audit = build_audit(plan_inputs(discovered_with(tools)));
  EXPECT_EQ(stage_named(audit, kCancelStage)["monthly_saving"], 10.0);
  EXPECT_EQ(stage_named(audit, kRightSizeStage)["monthly_saving"], 20.0);
  EXPECT_EQ(audit["summary"]["potential_monthly_saving"].dump(), "30.0");
  EXPECT_EQ(audit["summary"]["potential_yearly_saving"].dump(), "360.0");
  EXPECT_EQ(audit["if_you_build"]["total_with_stages_monthly"].dump(), "30.0");
}

TEST(Stages, NoToolsNoStages) {
  // With "{}" discovered, no stage is written, and the saving is still the floating 0.0.
  const ordered_json audit = build_audit(plan_inputs("{}"));
  EXPECT_EQ(audit["stages"].dump(), "[]");
  EXPECT_EQ(audit["summary"]["potential_monthly_saving"].dump(), "0.0");
}

// A value of the wrong JSON type is not skipped. The library's exception passes out of build_audit
// unchanged, and its message is matched by substring.
TEST(Stages, ValuesOfTheWrongKindFailWithTheLibrarysError) {
  struct Case {
    std::string discovered;
    std::string model;
    std::string message;
  };
  const Case cases[] = {
      {discovered_with(R"("not a tool")"), "null", "cannot use value() with string"},
      {discovered_with(R"({"vendor":"A","users":{}})"), "null", "type must be number, but is null"},
      {discovered_with(R"({"vendor":"A","users":"many"})"), "null",
       "cannot use operator[] with a string argument with string"},
      {discovered_with(R"({"vendor":3,"category":"c"})"), "null", "type must be string, but is number"},
      {discovered_with(R"({"vendor":"A","seats":{"unused":1,"unused_monthly":"x"}})"), "null",
       "type must be number, but is string"},
      {discovered_with(""), R"({"simplicity":{}})", "cannot use value() with null"},
      {discovered_with(""), R"({"simplicity":{"services_paid_for":{"paid":[{"used":"no"}]}}})",
       "type must be boolean, but is string"},
      {discovered_with(""), R"({"components":[{"id":"x"}]})", "cannot use value() with null"},
      {discovered_with("", "3"), "null", "type must be string, but is number"},
  };
  for (const Case& c : cases) {
    // The call is wrapped in a lambda so ThrowsMessage can run it and catch what it throws.
    EXPECT_THAT([&] { build_audit(plan_inputs(c.discovered, c.model)); },
                ThrowsMessage<json::exception>(HasSubstr(c.message)))
        << "for " << c.discovered << " " << c.model;
  }
}

}  // namespace
}  // namespace trelm
