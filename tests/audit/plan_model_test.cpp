/*
 * Checks the sections build_audit takes from the model and the ledger: overlap, workflows, usage,
 * feature_usage and ledger. Discovery stays at one fixed document without tools, so each case
 * varies only the model or the ledger text. Results are compared as exact dumps or by which keys
 * are present. Malformed models must throw the json library's own exceptions rather than be
 * skipped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audit/audit.hpp"
#include "tests/audit/plan_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using ::testing::HasSubstr;
using testing::keys_of;
using testing::plan_inputs;
using ::testing::ThrowsMessage;

const char* const kDiscovered = R"({"as_of":"2024-06-01","tools":[]})";

TEST(ModelSections, WithoutModelOrLedgerOnlyTheEmptyLists) {
  // A model or ledger that is not an object (null, an array or a string) leaves only these
  // thirteen keys, with overlap and workflows empty.
  for (const std::string model : {"null", "[1,2]", "\"model\""}) {
    const ordered_json audit = build_audit(plan_inputs(kDiscovered, model, model));
    EXPECT_EQ(audit["overlap"].dump(), "[]") << model;
    EXPECT_EQ(audit["workflows"].dump(), "[]") << model;
    EXPECT_EQ(keys_of(audit),
              "title,as_of,currency,summary,tools,undeclared,renewals,overlap,stages,unknown,decisions,if_you_build,"
              "workflows")
        << model;
  }
}

TEST(ModelSections, OverlapListsWorkDoneByMoreThanOneDoer) {
  const std::string capabilities = R"("capabilities":[
      {"name":"invoice","case":"order","implementations":[{"component":"billing"},{"component":"legacy-billing"}]},
      {"name":{"n":1},"implementations":[{"component":"crm"}],"outside_the_code":[{"actor":"finance team"}]},
      {"name":"alone","case":"x","implementations":[{"component":"one"}]},
      {"name":"nobody","case":"x"},
      {"name":"objects","case":"y","implementations":{"a":{"component":"p"},"b":{"component":"q"}},"outside_the_code":null}])";
  // A capability is listed only when two or more doers share it, counting implementation
  // components and outside_the_code actors together. Invoice has two, and the object-named one has
  // crm plus the finance team; alone and nobody are left out. The name is copied whatever its
  // type, and a missing case reads "". Implementations given as an object are read in key order, a
  // then b.
  const ordered_json with_components =
      build_audit(plan_inputs(kDiscovered, R"({"components":[],)" + capabilities + "}"));
  EXPECT_EQ(with_components["overlap"].dump(),
            R"([{"capability":"invoice","case":"order","done_by":["billing","legacy-billing"],)"
            R"("basis":"model: capabilities matched by what is done to which data"},)"
            R"({"capability":{"n":1},"case":"","done_by":["crm","finance team"],)"
            R"("basis":"model: capabilities matched by what is done to which data"},)"
            R"({"capability":"objects","case":"y","done_by":["p","q"],)"
            R"("basis":"model: capabilities matched by what is done to which data"}])");

  // Without a components key, the same capabilities give no overlap.
  const ordered_json without_components = build_audit(plan_inputs(kDiscovered, "{" + capabilities + "}"));
  EXPECT_EQ(without_components["overlap"].dump(), "[]");
}

TEST(ModelSections, UsageAndFeatureUsageAreCopies) {
  struct Case {
    std::string model;
    std::string keys;
    std::string usage;
    std::string feature_usage;
  };
  const std::string paid_for = R"({"services_paid_for":{"paid":[{"used":true,"system":"Zoom"}],"note":"x"}})";
  // The model's usage comes out as feature_usage, and simplicity.services_paid_for comes out as
  // usage. A null usage writes no key, an empty one writes {}, and the copies come out with sorted
  // keys.
  const Case cases[] = {
      {R"({"usage":null})", "overlap,stages", "", ""},
      {R"({"usage":{}})", "overlap,feature_usage,stages", "", "{}"},
      {R"({"usage":{"b":2,"a":[1]}})", "overlap,feature_usage,stages", "", R"({"a":[1],"b":2})"},
      {R"({"simplicity":)" + paid_for + "}", "overlap,usage,stages",
       R"({"note":"x","paid":[{"system":"Zoom","used":true}]})", ""},
  };
  for (const Case& c : cases) {
    const ordered_json audit = build_audit(plan_inputs(kDiscovered, c.model));
    std::string keys;
    for (const std::string key : {"overlap", "usage", "feature_usage", "ledger", "stages"}) {
      if (audit.contains(key)) keys += (keys.empty() ? "" : ",") + key;
    }
    EXPECT_EQ(keys, c.keys) << c.model;
    if (!c.usage.empty()) {
      EXPECT_EQ(audit["usage"].dump(), c.usage) << c.model;
    }
    if (!c.feature_usage.empty()) {
      EXPECT_EQ(audit["feature_usage"].dump(), c.feature_usage) << c.model;
    }
  }
}

TEST(ModelSections, LedgerNeedsBaselines) {
  struct Case {
    std::string ledger;
    std::string written;  // "" for no "ledger" key
  };
  // A ledger is written only when it is an object with a baselines key, even a null one. months
  // defaults to [], and baselines comes first. An array ledger, or one with only months, writes
  // nothing.
  const Case cases[] = {
      {R"({"baselines":{"spend":10}})", R"({"baselines":{"spend":10},"months":[]})"},
      {R"({"months":[{"m":"2024-05"}],"baselines":[1]})", R"({"baselines":[1],"months":[{"m":"2024-05"}]})"},
      {R"({"baselines":null})", R"({"baselines":null,"months":[]})"},
      {R"({"months":[1,2]})", ""},
      {"[]", ""},
  };
  for (const Case& c : cases) {
    const ordered_json audit = build_audit(plan_inputs(kDiscovered, "null", c.ledger));
    EXPECT_EQ(audit.contains("ledger"), !c.written.empty()) << c.ledger;
    if (!c.written.empty()) {
      EXPECT_EQ(audit["ledger"].dump(), c.written) << c.ledger;
    }
  }
}

TEST(ModelSections, WorkflowsFromCaseKindsOrTheOneWorkflow) {
  struct Case {
    std::string model;
    std::string workflows;
  };
  // Each case kind keeps only known keys, in the plan's own order rather than the input's. ignored
  // is dropped, a missing case reads "", and cases is truncated (2.9 gives 2) or is 0 when
  // missing. The single workflows object is used only when case_kinds has no entries, and its
  // steps are dropped. In the fourth case it has no cases and nothing is listed.
  const Case cases[] = {
      {R"({"case_kinds":[
          {"case":"order","cases":40,"value_flows":[1],"variants":{"b":1,"a":2},"ignored":true},
          {"cases":2.9,"by_actor":null,"read_then_write":[],"transitions":{"x":"y"}}]})",
       R"([{"case":"order","cases":40,"variants":{"a":2,"b":1},"value_flows":[1]},)"
       R"({"case":"","cases":2,"transitions":{"x":"y"},"by_actor":null,"read_then_write":[]}])"},
      {R"({"case_kinds":[],"workflows":{"case":"ticket","cases":12,"steps":3}})", R"([{"case":"ticket","cases":12}])"},
      {R"({"workflows":{"case":"ticket","cases":12,"variants":[]}})",
       R"([{"case":"ticket","cases":12,"variants":[]}])"},
      {R"({"case_kinds":null,"workflows":{"case":"ticket"}})", "[]"},
      {R"({"case_kinds":[{"case":"a"}],"workflows":{"case":"ticket","cases":1}})", R"([{"case":"a","cases":0}])"},
      {"{}", "[]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_audit(plan_inputs(kDiscovered, c.model))["workflows"].dump(), c.workflows) << c.model;
  }
}

TEST(ModelSections, MalformedModelsFailWithTheLibrarysError) {
  struct Case {
    std::string model;
    std::string message;
  };
  // Each malformed shape reaches a json call that throws: a capability or case kind that is not an
  // object, an implementation without a component, a null cases, and a case_kinds object when the
  // one workflow is pushed onto it.
  const Case cases[] = {
      {R"({"components":[],"capabilities":["x"]})", "cannot use value() with string"},
      {R"({"components":[],"capabilities":[{"implementations":[{},{}]}]})", "type must be string, but is null"},
      {R"({"case_kinds":[3]})", "cannot use value() with number"},
      {R"({"case_kinds":[{"cases":null}]})", "type must be number, but is null"},
      {R"({"case_kinds":{},"workflows":{"cases":1}})", "cannot use push_back() with object"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT([&] { build_audit(plan_inputs(kDiscovered, c.model)); },
                ThrowsMessage<json::exception>(HasSubstr(c.message)))
        << "for " << c.model;
  }
}

}  // namespace
}  // namespace trelm
