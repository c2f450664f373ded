/*
 * Checks discovery's JSON document and its Markdown rendering against golden files, then feeds
 * discovery_markdown hand-built documents. Each table case starts from empty_document, swaps in a
 * tools and an unknown array, and compares the whole text, heading included. The type-error cases
 * plant a value of the wrong JSON kind at one pointer and expect the library's own message to come
 * through unchanged.
 */
#include <gtest/gtest.h>

#include "discover/discover.hpp"
#include "tests/discover/discover_fixture.hpp"
#include "tests/support/golden.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::fixture_path;
using testing::read_file;

// The TRELM_SOURCE_DIR macro gives the root of the source tree, so golden files are found whatever
// the working directory.
std::filesystem::path golden(const std::string& name) {
  return std::filesystem::path(TRELM_SOURCE_DIR "/tests/discover/golden") / name;
}

// A company card statement, sign-ins, seat counts, a deployment file and the
// scan's tools, as the golden files show them.
DiscoverInputs company_inputs() {
  DiscoverInputs inputs;
  inputs.catalog = testing::test_catalog();
  inputs.expenses = {fixture_path("company_card.csv")};
  inputs.sign_in_logs = {fixture_path("sign_ins.csv")};
  inputs.seats = {{"Slack", {{"paid", 10}}}};
  inputs.deployment = {{"systems", {{"slack", json::object()}}}};
  inputs.detected = {{"detected", {{{"vendor", "Zoom"}, {"browser", {{"visits", 4}, {"last_seen", "2024-06-28"}}}}}}};
  inputs.as_of = "2024-06-30";
  return inputs;
}

TEST(DiscoveryGolden, Document) {
  // dump(1) indents by one space, and the appended newline has to match the golden file's final
  // line end.
  EXPECT_TRUE(testing::matches_golden(golden("company.json"), discover(company_inputs()).dump(1) + "\n"));
}

TEST(DiscoveryGolden, Markdown) {
  EXPECT_TRUE(testing::matches_golden(golden("company.md"), discovery_markdown(discover(company_inputs()))));
}

ordered_json empty_document() {
  // Every summary count is zero and both arrays are empty, so each case only has to fill in what
  // it renders.
  return ordered_json::parse(R"({"about": "About.", "as_of": null, "currency": "",
    "summary": {"tools": 0, "undeclared": 0, "monthly_spend": 0.0, "unused_seats_monthly": 0.0, "rows_skipped": 0},
    "tools": [], "unknown": []})");
}

// Every render carries this heading, even with no tools, so each expected text is the fixed
// preamble, this heading and the case's rows.
const std::string kHead =
    "| Tool | Declared | Seen in | Monthly | Cadence | Next renewal | Users (active) | Unused seats |\n"
    "|---|---|---|---|---|---|---|---|\n";

TEST(DiscoveryMarkdown, RendersWhatTheDocumentHolds) {
  struct Case {
    std::string name;
    std::string tools;    // the "tools" array, "" to keep none
    std::string unknown;  // the "unknown" array
    std::string after_head;
  };
  // A tool with null costs and no users or seats shows one placeholder in each missing cell.
  // Declared false renders as **no**, seen_in is joined by a comma and space, users read as seen
  // (active), e.g. 2 (0), and seats as unused of paid, e.g. 0 of 1. The pipe in A|B is left
  // unescaped, and unknown entries are listed by merchant or app after a blank line.
  const Case cases[] = {
      {"no tools", "", "[]", ""},
      {"one charge",
       R"([{"vendor": "Acme", "declared": false, "seen_in": [],
            "cost": {"monthly": null, "cadence": "one charge seen", "next_renewal": null}}])",
       "[]", "| Acme | **no** |  | \xE2\x80\x93 | one charge seen | \xE2\x80\x93 | \xE2\x80\x93 | \xE2\x80\x93 |\n"},
      {"irregular",
       R"([{"vendor": "A|B", "declared": true, "seen_in": ["expenses", "sign-ins"],
            "cost": {"monthly": 17.31, "cadence": "irregular", "next_renewal": null},
            "users": {"seen": 2, "active": 0}, "seats": {"unused": 0, "paid": 1}}])",
       "[]", "| A|B | yes | expenses, sign-ins | 17.31 | irregular | \xE2\x80\x93 | 2 (0) | 0 of 1 |\n"},
      {"unknown", "", R"([{"merchant": "Corner Bakery", "charges": 2}, {"app": "Wiki", "sign_ins": 1}])",
       "\nTo check (no vendor in the catalog):\n\n- Corner Bakery\n- Wiki\n"},
  };
  for (const Case& c : cases) {
    ordered_json document = empty_document();
    if (!c.tools.empty()) document["tools"] = ordered_json::parse(c.tools);
    document["unknown"] = ordered_json::parse(c.unknown);
    EXPECT_EQ(discovery_markdown(document),
              "# SaaS discovered\n\nAbout.\n\n0 tools, 0 not declared; 0.0  a month; unused seats 0.0  a month.\n\n" +
                  kHead + c.after_head)
        << c.name;
  }
}

TEST(DiscoveryMarkdown, ValuesOfTheWrongKindRaiseTheLibrarysTypeErrors) {
  struct Case {
    std::string path;  // a JSON pointer into the document
    ordered_json value;
    std::string message;
  };
  const Case cases[] = {
      {"/about", 5, "[json.exception.type_error.302] type must be string, but is number"},
      {"/currency", nullptr, "[json.exception.type_error.302] type must be string, but is null"},
      {"/tools/0/declared", "yes", "[json.exception.type_error.302] type must be boolean, but is string"},
      {"/tools/0/vendor", json::array(), "[json.exception.type_error.302] type must be string, but is array"},
      {"/unknown/0/merchant", 1, "[json.exception.type_error.302] type must be string, but is number"},
  };
  for (const Case& c : cases) {
    ordered_json document = empty_document();
    // One tool and one unknown entry are always present, so every pointer in the cases lands on an
    // existing member.
    document["tools"] = ordered_json::parse(R"([{"vendor": "A", "declared": true, "seen_in": []}])");
    document["unknown"] = ordered_json::parse(R"([{"merchant": "M"}])");
    document[ordered_json::json_pointer(c.path)] = c.value;
    try {
      discovery_markdown(document);
      // Reaching this line means nothing was thrown, which fails the case; an exception of another
      // type escapes and fails the whole test.
      ADD_FAILURE() << c.path;
    } catch (const json::type_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.path;
    }
  }
}

}  // namespace
}  // namespace trelm
