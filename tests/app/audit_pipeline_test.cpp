#include "app/audit_pipeline.hpp"

#include <gtest/gtest.h>

#include "app/data_folder.hpp"
#include "detect/catalog.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::TempDir;

// The person's stored work in memory: the built-in catalog, the given state,
// no scan, and a data folder without statements.
AppData stored_work(const TempDir& dir, const char* state) {
  AppData data;
  data.data_dir = dir.path();
  data.catalog = json::parse(catalog_json);
  data.state = json::parse(state);
  return data;
}

TEST(MakeAudit, RefusesWithoutAnIncludedTool) {
  const char* const states[] = {
      "{}",
      R"({"added": ["Slack"]})",
      R"({"added": ["Slack"], "decisions": {"Slack": "exclude"}})",
      R"({"added": ["Slack", "Zoom"], "decisions": {"Slack": "personal", "Zoom": "exclude"}})",
  };
  for (const char* state : states) {
    TempDir dir;
    const AuditTexts made = make_audit(stored_work(dir, state), "2024-06-30");
    EXPECT_EQ(made.refusal, "include at least one tool") << state;
    EXPECT_TRUE(made.files.empty()) << state;
  }
}

TEST(MakeAudit, MakesTheFourFilesInTheirOrderAndWritesNothing) {
  TempDir dir;
  const AuditTexts made =
      make_audit(stored_work(dir, R"({"added": ["Slack"], "decisions": {"Slack": "include"}})"), "2024-06-30");
  EXPECT_EQ(made.refusal, "");
  ASSERT_EQ(made.files.size(), 4u);
  const std::pair<const char*, const char*> expected[] = {
      {"report.md", "Your report"},
      {"brief-for-your-ai.md", "The brief for your AI"},
      {"applications-log.csv", "The applications log"},
      {"audit.json", "Everything, as data (JSON)"},
  };
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(made.files[k].name, expected[k].first) << k;
    EXPECT_EQ(made.files[k].label, expected[k].second) << k;
  }
  // No scan: the applications log is its header alone, and the audit says so.
  EXPECT_EQ(made.files[2].text, "app,source,who,start,end,duration_s,events\n");
  EXPECT_EQ(json::parse(made.files[3].text)["logs"],
            json::parse(R"({"apps": {"file": "applications-log.csv", "rows": 0}})"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(MakeAudit, CountsTheToolsForTheUsageEvent) {
  TempDir dir;
  const AuditTexts made = make_audit(stored_work(dir, R"({
      "added": ["Slack", "Not A Real Tool", "Zoom", "Notion"],
      "decisions": {"Slack": "include", "Not A Real Tool": "include", "Zoom": "exclude", "Notion": "personal"}})"),
                                     "2024-06-30");
  ASSERT_EQ(made.refusal, "");
  const json& event = made.event_data;
  EXPECT_EQ(event["included"], 2);
  EXPECT_EQ(event["added_known"], 3) << "Slack, Zoom and Notion are in the catalog";
  EXPECT_EQ(event["added_unknown"], 1);
  EXPECT_EQ(event["skipped"], 1);
  EXPECT_EQ(event["personal"], 1);
  EXPECT_EQ(event["vendors"], json::array({"Slack"})) << "an unknown tool is never named";
  EXPECT_EQ(event["statement"], false) << "no statements folder";
}

// A bank that writes its texts in Latin-1 (CAF\xc9 for CAFÉ) makes unknown
// merchants that are not UTF-8: they are unrelated purchases, so the audit
// goes on without them and counts the charges it can place.
TEST(MakeAudit, MerchantsThatAreNotUtf8DoNotStopTheAudit) {
  TempDir dir;
  testing::write_file(statements_folder(dir.path()) / "card.csv",
                      "date,description,amount\n2024-05-01,CAF\xc9 X,4\n2024-05-01,B\xff,4\n"
                      "2024-05-02,SLACK T1,8.00\n2024-06-02,SLACK T1,8.00\n");
  const AuditTexts made =
      make_audit(stored_work(dir, R"({"added": ["Slack"], "decisions": {"Slack": "include"}})"), "2024-06-30");
  ASSERT_EQ(made.refusal, "");
  ASSERT_EQ(made.files.size(), 4u);
  for (const ReportFile& file : made.files) {
    EXPECT_EQ(file.text.find("CAF"), std::string::npos) << file.name;
    EXPECT_EQ(file.text.find('\xff'), std::string::npos) << file.name;
  }
  const json audit = json::parse(made.files[3].text);
  ASSERT_EQ(audit["tools"].size(), 1u) << audit["tools"].dump();
  EXPECT_EQ(audit["tools"][0]["vendor"], "Slack");
  EXPECT_EQ(audit["tools"][0]["cost"]["monthly"], 8.0);
}

// Three statements whose charges of one tool fall on the same days with
// other amounts, so that any dependence on which file is read first would
// show in the costs.
void write_three_statements(const TempDir& dir) {
  testing::write_file(statements_folder(dir.path()) / "a.csv",
                      "Date,Description,Amount\n2024-04-02,SLACK T1,8.00\n2024-05-02,ZOOM.US,15.99\n");
  testing::write_file(statements_folder(dir.path()) / "B.csv",
                      "Date,Description,Amount\n2024-05-02,SLACK T1,9.50\n2024-06-02,SLACK T1,8.00\n");
  testing::write_file(statements_folder(dir.path()) / "c.csv",
                      "Date,Description,Amount\n2024-06-02,SLACK T1,9.50\n2024-06-02,ZOOM.US,15.99\n"
                      "2024-04-02,SLACK T1,7.25\n");
}

const char* const kSlackAndZoom =
    R"({"added": ["Slack", "Zoom"], "decisions": {"Slack": "include", "Zoom": "include"}})";

std::vector<std::string> texts_of(const AuditTexts& made) {
  std::vector<std::string> texts;
  for (const ReportFile& file : made.files) texts.push_back(file.text);
  return texts;
}

// The listing is in the names' byte order; discovery gives the same
// document whatever order it reads the statements in, so the order changes
// no byte of the report.
TEST(MakeAudit, TheOrderOfTheStatementsChangesNoFile) {
  TempDir dir;
  write_three_statements(dir);
  const AppData data = stored_work(dir, kSlackAndZoom);
  const StatementFiles listed = list_statement_files(statements_folder(dir.path()));
  ASSERT_EQ(listed.size(), 3u);
  const std::vector<std::string> made = texts_of(make_audit(data, "2024-06-30", listed));
  EXPECT_EQ(texts_of(make_audit(data, "2024-06-30")), made);
  StatementFiles reversed(listed.rbegin(), listed.rend());
  EXPECT_EQ(texts_of(make_audit(data, "2024-06-30", reversed)), made);
  StatementFiles rotated = {listed[1], listed[2], listed[0]};
  EXPECT_EQ(texts_of(make_audit(data, "2024-06-30", rotated)), made);
}

// A statement removed by hand, or replaced by what is not a file, after the
// folder was listed: the audit is the one made without it.
TEST(MakeAudit, PassesOverAStatementGoneSinceTheListing) {
  struct Case {
    const char* label;
    void (*take_away)(const std::filesystem::path& file);
  };
  const Case cases[] = {
      {"removed", [](const std::filesystem::path& file) { std::filesystem::remove(file); }},
      {"replaced by a folder",
       [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         std::filesystem::create_directory(file);
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_three_statements(dir);
    const AppData data = stored_work(dir, kSlackAndZoom);
    const StatementFiles listed = list_statement_files(statements_folder(dir.path()));
    ASSERT_EQ(listed.size(), 3u) << c.label;
    const std::string kept_a = testing::read_file(listed[1].path);
    c.take_away(listed[2].path);  // c.csv
    TempDir without;
    testing::write_file(statements_folder(without.path()) / "B.csv", testing::read_file(listed[0].path));
    testing::write_file(statements_folder(without.path()) / "a.csv", kept_a);
    AppData data_without = stored_work(without, kSlackAndZoom);

    const AuditTexts made = make_audit(data, "2024-06-30", listed);
    ASSERT_EQ(made.refusal, "") << c.label;
    EXPECT_EQ(texts_of(made), texts_of(make_audit(data_without, "2024-06-30"))) << c.label;
    EXPECT_EQ(made.event_data["statement"], true) << c.label;
  }
}

// Every listed statement gone: the audit is made without statements.
TEST(MakeAudit, SaysNoStatementWhenEveryListedOneIsGone) {
  TempDir dir;
  write_three_statements(dir);
  const StatementFiles listed = list_statement_files(statements_folder(dir.path()));
  std::filesystem::remove_all(statements_folder(dir.path()));
  const AuditTexts made = make_audit(stored_work(dir, kSlackAndZoom), "2024-06-30", listed);
  ASSERT_EQ(made.refusal, "");
  EXPECT_EQ(made.event_data["statement"], false);
}

TEST(ReportDescriptor, ListsTheFilesAndCarriesTheReport) {
  const std::vector<ReportFile> files = {{"report.md", "Your report", "# The report\n"},
                                         {"audit.json", "Everything, as data (JSON)", "{}"}};
  const std::filesystem::path folder = std::filesystem::path("data") / "reports" / "2024-06-30 10.20.30";
  EXPECT_EQ(report_descriptor(files, folder, "2024-06-30 10.20.30"),
            json({{"files",
                   {{{"label", "Your report"}, {"name", "report.md"}},
                    {{"label", "Everything, as data (JSON)"}, {"name", "audit.json"}}}},
                  {"folder", folder.string()},
                  {"markdown", "# The report\n"},
                  {"stamp", "2024-06-30 10.20.30"}}));
}

}  // namespace
}  // namespace trelm
