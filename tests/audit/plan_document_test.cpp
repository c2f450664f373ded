/*
 * Checks the top-level document that build_audit writes. The whole output is compared against the
 * golden plan files. Then come the title, the copied as_of and currency, the summary, the
 * undeclared list, where logs go and which key order each part keeps. Inputs are parsed as plain
 * json, so copied objects come out with sorted keys, while objects the plan builds keep the order
 * it writes them in.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "audit/audit.hpp"
#include "tests/audit/golden_files.hpp"
#include "tests/audit/plan_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::discovered_with;
using ::testing::HasSubstr;
using testing::keys_of;
using testing::plan_inputs;
using ::testing::ThrowsMessage;

// Every key is read with at, so an input file missing any of the six keys throws before
// build_audit runs.
AuditInputs inputs_from_golden(const std::string& name) {
  const json file = json::parse(testing::golden_text(name));
  AuditInputs inputs;
  inputs.discovered = file.at("discovered");
  inputs.model = file.at("model");
  inputs.ledger = file.at("ledger");
  inputs.name = file.at("name").get<std::string>();
  inputs.renewal_window_days = file.at("renewal_window_days").get<int>();
  inputs.logs = file.at("logs");
  return inputs;
}

TEST(AuditDocument, MatchesTheGoldenFiles) {
  for (const testing::GoldenCase& c : testing::golden_cases(testing::kAuditGolden, "plan_*_input.json")) {
    // The document is written with a one-space indent and a closing newline, then compared with
    // plan_<case>_audit.json of the same case name.
    const std::string written = build_audit(inputs_from_golden(c.input.filename().string())).dump(1) + "\n";
    EXPECT_TRUE(
        testing::matches_golden(testing::golden_file(testing::kAuditGolden, "plan_*_audit.json", c.name), written))
        << c.name;
  }
}

TEST(AuditDocument, TitleTakesTheName) {
  struct Case {
    std::string name;
    std::string title;
  };
  // An empty name gives the bare title. Any other name is appended after ": " as given, spaces
  // included.
  const Case cases[] = {{"", "Trelm Audit"}, {"Acme Ltd", "Trelm Audit: Acme Ltd"}, {" x ", "Trelm Audit:  x "}};
  for (const Case& c : cases) {
    AuditInputs inputs = plan_inputs("{}");
    inputs.name = c.name;
    EXPECT_EQ(build_audit(inputs)["title"], c.title) << c.name;
  }
}

TEST(AuditDocument, AsOfAndCurrencyAreCopied) {
  struct Case {
    std::string discovered;
    std::string as_of;
    std::string currency;
  };
  // as_of is copied whatever it holds and reads null when absent. A missing currency reads "".
  const Case cases[] = {
      {R"({"as_of":null,"currency":"EUR"})", "null", "\"EUR\""},
      {R"({})", "null", "\"\""},
      {R"({"as_of":"soon"})", "\"soon\"", "\"\""},
      {R"({"as_of":"2024-06-30"})", "\"2024-06-30\"", "\"\""},
  };
  for (const Case& c : cases) {
    const ordered_json audit = build_audit(plan_inputs(c.discovered));
    EXPECT_EQ(audit["as_of"].dump(), c.as_of) << c.discovered;
    EXPECT_EQ(audit["currency"].dump(), c.currency) << c.discovered;
  }
}

TEST(AuditDocument, SummaryCopiesDiscoveryFiguresAndAddsTheSavings) {
  struct Case {
    std::string discovered;
    std::string model;
    std::string summary;
  };
  const std::string counted =
      R"("counted":"each tool once, under its strongest action: cancelled, else dropped in a consolidation, else its unused seats",)";
  const std::string basis = R"x("basis":"discover (sign-ins, expenses, egress, seats)")x";
  // The counts and spend come from discovery's own summary object, not from its tools: the third
  // case has two tools, yet tools is 0. An undeclared of true counts as 1, whole numbers come out
  // as floats, and extra keys such as rows_skipped are dropped. The savings come from the
  // decisions: A's cancelled 10.0 plus B's 20.0 of unused seats make 30.0 a month and 360.0 a
  // year. With the model {} the basis names discover alone, while {"anything":null} adds the
  // model.
  const Case cases[] = {
      {"{}", "null",
       R"({"tools":0,"undeclared":0,"monthly_spend":0.0,"unused_seats_monthly":0.0,)"
       R"("potential_monthly_saving":0.0,"potential_yearly_saving":0.0,)" +
           counted + basis + "}"},
      {R"({"summary":{"tools":3,"undeclared":true,"monthly_spend":12,"unused_seats_monthly":1.5,"rows_skipped":4}})",
       "{}",
       R"({"tools":3,"undeclared":1,"monthly_spend":12.0,"unused_seats_monthly":1.5,)"
       R"("potential_monthly_saving":0.0,"potential_yearly_saving":0.0,)" +
           counted + basis + "}"},
      {R"({"tools":[{"vendor":"A","users":{"active":0},"cost":{"monthly":10.0}},)"
       R"({"vendor":"B","seats":{"unused":1,"unused_monthly":20.0,"paid":2,"basis":"given"}}]})",
       R"({"anything":null})",
       R"({"tools":0,"undeclared":0,"monthly_spend":0.0,"unused_seats_monthly":0.0,)"
       R"("potential_monthly_saving":30.0,"potential_yearly_saving":360.0,)" +
           counted + R"x("basis":"discover (sign-ins, expenses, egress, seats) and model (code and recordings)"})x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_audit(plan_inputs(c.discovered, c.model))["summary"].dump(), c.summary) << c.discovered;
  }
}

TEST(AuditDocument, UndeclaredListsToolsDeclaredFalse) {
  const std::string tools = R"({"vendor":"Yes","declared":true},{"vendor":"Unsaid","declared":false},)"
                            R"({"vendor":"Silent"},{"vendor":"Also","declared":false})";
  // Only declared false lists a tool, in input order; a tool without the flag is not listed.
  EXPECT_EQ(build_audit(plan_inputs(discovered_with(tools)))["undeclared"].dump(), R"(["Unsaid","Also"])");
  // A non-boolean declared fails with the library's type error.
  EXPECT_THAT([] { build_audit(plan_inputs(discovered_with(R"({"vendor":"X","declared":"no"})"))); },
              ThrowsMessage<json::exception>(HasSubstr("type must be boolean, but is string")))
      << "a declared text";
}

TEST(AuditDocument, LogsOnlyWhenGivenAndLast) {
  struct Case {
    std::string logs;
    std::string last_keys;
  };
  // Logs are written only for a non-empty object, and then as the last key, after workflows. A
  // null, an empty object or an array leaves the document ending at workflows.
  const Case cases[] = {
      {"null", "if_you_build,workflows"},
      {"{}", "if_you_build,workflows"},
      {"[1]", "if_you_build,workflows"},
      {R"({"apps":{"rows":3,"file":"applications-log.csv"}})", "workflows,logs"},
  };
  for (const Case& c : cases) {
    AuditInputs inputs = plan_inputs("{}");
    inputs.logs = json::parse(c.logs);
    const ordered_json audit = build_audit(inputs);
    const std::string keys = keys_of(audit);
    EXPECT_EQ(keys.substr(keys.size() - c.last_keys.size()), c.last_keys) << c.logs;
    if (audit.contains("logs")) {
      // Logs are parsed as plain json, so the copy comes out with sorted keys.
      EXPECT_EQ(audit["logs"].dump(), R"({"apps":{"file":"applications-log.csv","rows":3}})") << c.logs;
    }
  }
}

TEST(AuditDocument, CopiedToolsKeepNameOrderWhileBuiltObjectsKeepTheirs) {
  const std::string tool = R"({"vendor":"Slack","seen_in":["sign-ins"],"path_why":"w","path":"keep","declared":true,)"
                           R"("cost":{"next_renewal":null,"monthly":5.0},"category":"chat"})";
  const ordered_json audit = build_audit(plan_inputs(discovered_with(tool)));
  // The tool is copied from plain json, so its keys and its cost's keys come out sorted. The
  // decision and if_you_build keep the order the plan writes them in. The decision has no users
  // key because the tool has none.
  EXPECT_EQ(keys_of(audit["tools"][0]), "category,cost,declared,path,path_why,seen_in,vendor");
  EXPECT_EQ(keys_of(audit["tools"][0]["cost"]), "monthly,next_renewal");
  EXPECT_EQ(keys_of(audit["decisions"][0]), "tool,category,monthly,decision,why,cost,seen_in");
  EXPECT_EQ(keys_of(audit["if_you_build"]),
            "tools,monthly_saving,yearly_saving,total_with_stages_monthly,not_counted,basis");
}

}  // namespace
}  // namespace trelm
