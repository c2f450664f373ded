/*
 * Tests how discover gathers its inputs: expense statements in CSV and JSON Lines, sign-in logs,
 * egress host files, a scan's detected items, exclusions, an as-of day and a deployment file. It
 * checks what each input adds to the output document's tools, unknown list, summary, currency and
 * as_of. Each test copies the fixture's base inputs, changes one kind of input, runs discover and
 * reads fields of the returned ordered_json, finding tools through tool_named. Errors are compared
 * by their exact what() text, so changing a message in discover or in nlohmann::json breaks these
 * expectations.
 */
#include <gtest/gtest.h>

#include "common/ir_error.hpp"
#include "discover/discover.hpp"
#include "discover/egress.hpp"
#include "tests/discover/discover_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::DiscoverTest;
using testing::tool_named;

// Runs discover, discards the document, and returns the message of any std::exception thrown. When
// nothing is thrown it returns the literal "(no error)", which the cases compare against to expect
// success.
std::string error_of(const DiscoverInputs& inputs) {
  try {
    discover(inputs);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

using Inputs = DiscoverTest;

// Only "12.50 USD", "\"1,234.56\"" and "-20.00" are read. The other six rows are skipped: a
// currency sign, parentheses, a comma decimal, an empty amount, a day-first date and an empty
// merchant.
TEST_F(Inputs, StatementRowsCountOnlyWithAMerchantADateAndAnAmount) {
  DiscoverInputs inputs = base;
  // Same-day charges give an irregular cost equal to their sum, which shows
  // the value each amount was read at; the refund of -20.00 is read (not
  // skipped) but pays nothing towards the cost.
  inputs.expenses = {statement("s.csv", {
                                            {"2024-03-01", "Slack", "12.50 USD"},
                                            {"2024-03-01", "Slack", "\"1,234.56\""},
                                            {"2024-03-01", "Slack", "-20.00"},
                                            {"2024-03-01", "Slack", "$12.50"},
                                            {"2024-03-01", "Slack", "(12.50)"},
                                            {"2024-03-01", "Slack", "\"98,76\""},
                                            {"2024-03-01", "Slack", ""},
                                            {"15/01/2024", "Slack", "10"},
                                            {"2024-03-01", "", "10"},
                                        })};
  const ordered_json document = discover(inputs);
  EXPECT_EQ(document["summary"]["rows_skipped"], 6);
  const ordered_json* slack = tool_named(document, "Slack");
  ASSERT_NE(slack, nullptr);
  // The two charges are 12.50 + 1234.56 = 1247.06, which is the monthly figure below. The refund
  // is read but counts as no charge.
  EXPECT_EQ((*slack)["cost"]["charges"], 2);
  EXPECT_EQ((*slack)["cost"]["cadence"], "irregular");
  EXPECT_EQ((*slack)["cost"]["monthly"], 1247.06);
}

// The CSV headers "Transaction Date", "Merchant" and "Amount" and the JSON keys "posted", "payee"
// and "net" are all taken as the date, merchant and amount columns.
TEST_F(Inputs, StatementColumnsAreFoundByTheirKeys) {
  DiscoverInputs inputs = base;
  inputs.expenses = {
      file("a.csv",
           "Transaction Date,Merchant,Description,Amount\n"
           "2024-03-01,Slack,,10\n"
           "2024-03-02,,Notion,10\n"),  // the empty merchant column decides: no merchant
      file("b.jsonl", "{\"posted\": \"2024-04-01\", \"payee\": \"Notion\", \"net\": 8.5}\n[1]\n"),
  };
  const ordered_json document = discover(inputs);
  EXPECT_EQ(document["summary"]["rows_skipped"], 2);  // the empty merchant and the line that is no object
  // The row dates are in March and April, so this day comes from the base inputs, not from the
  // rows.
  EXPECT_EQ(document["as_of"], "2024-06-30");
  ASSERT_NE(tool_named(document, "Slack"), nullptr);
  ASSERT_NE(tool_named(document, "Notion"), nullptr);
  EXPECT_EQ((*tool_named(document, "Notion"))["cost"]["last_charge"], "2024-04-01");
}

// The refusal names each currency with the statements that hold it, so the
// person knows which files to convert.
TEST_F(Inputs, MoreThanOneCurrencyIsRefusedNamingWhereEachIs) {
  struct Statement {
    std::string name;
    std::string content;
  };
  struct Case {
    std::vector<Statement> statements;
    std::vector<std::string> exclude;
    std::string error;
  };
  const std::string refusal =
      "discover: expenses in more than one currency: convert them first, with the rate and its date: ";
  // Builds one row for each currency letter 'A' to 'L', twelve in all. The message then lists ten
  // and ends with "and 2 more".
  std::string twelve = "date,merchant,amount,currency\n";
  for (char c = 'A'; c < 'M'; ++c) twelve += "2024-01-01,Slack,5," + std::string(1, c) + "\n";
  const Case cases[] = {
      // the USD rows are an unknown merchant and an excluded tool, and still count
      {{{"bank.csv", "date,merchant,amount,currency\n2024-01-01,Notion,5,EUR\n"},
        {"card.csv", "date,merchant,amount,currency\n2024-01-01,Corner Bakery,5,USD\n2024-01-02,Slack,5,USD\n"},
        {"paypal.jsonl", "{\"date\":\"2024-01-03\",\"merchant\":\"Slack\",\"amount\":2,\"currency\":\"EUR\"}\n"}},
       {"Slack"},
       refusal + "EUR in bank.csv, paypal.jsonl; USD in card.csv"},
      {{{"card.csv", "date,merchant,amount,currency\n2024-01-01,Slack,5,USD\n2024-01-02,Slack,5,usd\n"}},
       {},
       refusal + "USD in card.csv; usd in card.csv"},
      {{{"odd.csv", twelve}},
       {},
       refusal + "A in odd.csv; B in odd.csv; C in odd.csv; D in odd.csv; E in odd.csv; F in odd.csv; G in odd.csv; "
                 "H in odd.csv; I in odd.csv; J in odd.csv; and 2 more"},
      // rows without a currency, and unusable rows, never make a second one
      {{{"a.csv", "date,merchant,amount,currency\n2024-01-01,Slack,5,EUR\n2024-01-02,Slack,5,\nbad,Slack,5,USD\n"},
        {"b.csv", "date,merchant,amount\n2024-01-01,Slack,5\n"}},
       {},
       "(no error)"},
  };
  // Each case checks the message text. Each refusal is also checked to throw MixedCurrencies,
  // which runs discover a second time on the same inputs.
  for (const Case& c : cases) {
    DiscoverInputs inputs = base;
    for (const Statement& statement : c.statements) inputs.expenses.push_back(file(statement.name, statement.content));
    inputs.exclude = c.exclude;
    EXPECT_EQ(error_of(inputs), c.error) << c.statements.front().content;
    if (c.error == "(no error)") continue;
    EXPECT_THROW(discover(inputs), MixedCurrencies) << "a refusal the caller can tell apart";
  }
  // With a single currency there is no refusal, and the currency is reported in the document.
  DiscoverInputs one = base;
  one.expenses = {file("one.csv", "date,merchant,amount,currency\n2024-01-01,Slack,5,EUR\n")};
  EXPECT_EQ(discover(one)["currency"], "EUR");
}

// a.csv mixes EUR and USD, yet the unopenable file is named instead of that refusal. A directory
// given as an egress file fails the same way as a missing file.
TEST_F(Inputs, AFileThatCannotBeOpenedIsReportedBeforeTheCurrencies) {
  DiscoverInputs inputs = base;
  inputs.expenses = {file("a.csv", "date,merchant,amount,currency\n2024-01-01,Slack,5,EUR\n2024-01-02,Slack,5,USD\n")};
  inputs.egress = {dir / "missing.log"};
  EXPECT_EQ(error_of(inputs), (dir / "missing.log").string() + ": cannot open");
  inputs.egress = {dir.path()};
  EXPECT_EQ(error_of(inputs), dir.path().string() + ": cannot open");
  inputs.egress.clear();
  inputs.sign_in_logs = {dir / "nope.csv"};
  EXPECT_EQ(error_of(inputs), (dir / "nope.csv").string() + ": cannot open");
}

TEST_F(Inputs, SignInsGiveEachUsersLatestDayAndLastNamedTeam) {
  DiscoverInputs inputs = base;
  inputs.sign_in_logs = {
      file("a.csv",
           "app,user,time,team\n"
           "Slack,ann@x.example,2024-05-20T08:00:00Z,Sales\n"
           "Slack,ann@x.example,2024-05-01T08:00:00Z,\n"
           "Slack,Ann@x.example,2024-05-02T08:00:00Z,Ops\n"
           "Slack,,2024-05-02T08:00:00Z,Ops\n"
           "Slack,bob@x.example,not a time,Ops\n"
           "Intranet Wiki,ann@x.example,2024-06-01,\n"),
      file("b.jsonl",
           "{\"target\": [{\"displayName\": \"Slack\"}], \"actor\": {\"alternateId\": \"ann@x.example\"},"
           " \"published\": \"2024-04-01T00:00:00Z\", \"department\": \"Support\"}\n"
           "{\"application\": \"Intranet Wiki\", \"email\": \"cy@x.example\", \"date\": \"2024-06-02\"}\n"),
  };
  // With no as_of given, the latest day in any input becomes the as-of day: cy's Intranet Wiki row
  // on 2024-06-02.
  inputs.as_of.clear();
  const ordered_json document = discover(inputs);
  EXPECT_EQ(document["summary"]["rows_skipped"], 2);
  EXPECT_EQ(document["as_of"], "2024-06-02");  // unmatched rows count toward the latest day
  const ordered_json* slack = tool_named(document, "Slack");
  ASSERT_NE(slack, nullptr);
  EXPECT_EQ((*slack)["seen_in"], ordered_json::parse(R"(["sign-ins"])"));
  // ann: latest 2024-05-20 (active within 30 days of 2024-06-02), team from her last row naming one
  EXPECT_EQ((*slack)["users"]["seen"], 2);
  EXPECT_EQ((*slack)["users"]["active"], 1);
  EXPECT_EQ((*slack)["users"]["by_team"].dump(), R"({"Ops":{"users":1,"active":0},"Support":{"users":1,"active":1}})");
  const ordered_json unknown = document["unknown"];
  ASSERT_EQ(unknown.size(), 1u);
  // Intranet Wiki matches no catalog vendor, so its two sign-ins are listed as unknown rather than
  // as a tool.
  EXPECT_EQ(unknown[0].dump(), R"({"app":"Intranet Wiki","sign_ins":2,"so":"a vendor not in the catalog: check"})");
}

// Array strings and "host", "name" and "server_name" string values are collected, at any depth.
// "url" values, non-string values and "nodot", which has no dot, are not. In the fourth case,
// deep.example comes first, from key "a", ahead of key "z".
TEST_F(Inputs, EgressJsonIsWalkedForHosts) {
  struct Case {
    std::string content;
    std::vector<std::string> hosts;
  };
  const Case cases[] = {
      {R"(["a.slack.com", {"host": "b.example"}, {"url": "c.example"}])", {"a.slack.com", "b.example"}},
      {"[\n  \"one.example\",\n  \"two.example\"\n]\n", {"one.example", "two.example"}},
      {R"("top.example")", {"top.example"}},
      {R"({"z": {"name": "n.example", "server_name": ["s.example", 5]}, "a": [{"x": {"host": "deep.example"}}],
           "url": "u.example", "host": "nodot", "name": 7})",
       {"deep.example", "n.example", "s.example"}},
      {"123", {}},
      {"null", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(egress_hosts(file("e.json", c.content)), c.hosts) << c.content;
  }
}

// A file that does not parse as one JSON value is split into lines. Blank or whitespace-only lines
// are dropped, and trailing spaces, tabs and "\r" are trimmed. Leading whitespace is kept, as in
// "\tb.example". A last line with no newline still counts. JSON Lines text is not one JSON value,
// so each of its lines is kept as raw text.
TEST_F(Inputs, EgressThatIsNoJsonIsReadLineByLine) {
  struct Case {
    std::string content;
    std::vector<std::string> hosts;
  };
  const Case cases[] = {
      {"a.slack.com\r\n\r\n  \t\n\tb.example \t\r\nlast.example", {"a.slack.com", "\tb.example", "last.example"}},
      {"{\"host\": \"a.example\"}\n{\"host\": \"b.example\"}\n",
       {"{\"host\": \"a.example\"}", "{\"host\": \"b.example\"}"}},
      {"", {}},
      {"  api.notion.so  \n", {"  api.notion.so"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(egress_hosts(file("e.log", c.content)), c.hosts) << c.content;
  }
}

// Hosts are lowercased before matching and listed that way, as "files.slack-edge.com" shows, but
// their leading spaces stay. "  api.notion.so" still matches Notion by its domain. The bare word
// "slack" matches nothing. linear.app appears twice but is listed once.
TEST_F(Inputs, EgressHostsMatchByDomainOnly) {
  DiscoverInputs inputs = base;
  inputs.egress = {file("e.log", "FILES.Slack-Edge.com\nslack\n  api.notion.so  \n zoom.us\nlinear.app\nlinear.app\n")};
  const ordered_json document = discover(inputs);
  const ordered_json* slack = tool_named(document, "Slack");
  ASSERT_NE(slack, nullptr);
  EXPECT_EQ((*slack)["seen_in"], ordered_json::parse(R"(["egress"])"));
  EXPECT_EQ((*slack)["hosts"], ordered_json::parse(R"(["files.slack-edge.com"])"));
  EXPECT_EQ((*tool_named(document, "Notion"))["hosts"], ordered_json::parse(R"(["  api.notion.so"])"));
  EXPECT_EQ((*tool_named(document, "Linear"))["hosts"], ordered_json::parse(R"(["linear.app"])"));
  EXPECT_EQ(tool_named(document, "Zoom"), nullptr);  // " zoom.us" is not zoom.us, and has no "." before it
  EXPECT_EQ(document["summary"]["tools"], 3);
  // Hosts that match no vendor add nothing to unknown, and egress lines never count as skipped
  // rows.
  EXPECT_TRUE(document["unknown"].empty());
  EXPECT_EQ(document["summary"]["rows_skipped"], 0);
}

// Per the cases: with "added" true, only "added by you" is listed, even when "installed" is true.
// A positive visit count gives "browser history". Zero, or a count no integer holds, gives "its
// website, in browser history". An "installed" entry, even null, gives "installed apps". A
// last_seen day enters as_of by its date part, and last_seen 2024-05-01 is not active on
// 2024-06-30.
TEST_F(Inputs, TheScansToolsGiveTheirSourcesAndThePersonsLastDay) {
  struct Case {
    json item;
    std::string as_of;
    std::string seen_in;
    std::string users;  // by_team of "(no team given)", or "" for no users
    std::string document_as_of;
  };
  const Case cases[] = {
      {{{"vendor", "Slack"}, {"added", true}, {"installed", true}},
       "2024-06-30",
       R"(["added by you"])",
       R"({"users":1,"active":1})",
       "2024-06-30"},
      {{{"vendor", "Slack"}, {"added", true}}, "", R"(["added by you"])", "", ""},
      {{{"vendor", "Slack"}, {"added", false}, {"browser", {{"visits", 0}}}, {"installed", nullptr}},
       "2024-06-30",
       R"(["installed apps","its website, in browser history"])",
       "",
       "2024-06-30"},
      {{{"vendor", "Slack"}, {"browser", {{"visits", 3}, {"last_seen", "2024-06-01T10:00:00Z"}}}},
       "",
       R"(["browser history"])",
       R"({"users":1,"active":1})",
       "2024-06-01"},
      {{{"vendor", "Slack"}, {"browser", {{"visits", 3}, {"last_seen", "2024-05-01"}}}},
       "2024-06-30",
       R"(["browser history"])",
       R"({"users":1,"active":0})",
       "2024-06-30"},
      {{{"vendor", "Slack"}, {"browser", {{"visits", 2}}}, {"installed", {{"name", "Slack"}}}},
       "",
       R"(["browser history","installed apps"])",
       "",
       ""},
      // a count of visits no integer holds reads as none
      {{{"vendor", "Slack"}, {"browser", {{"visits", 1e300}, {"last_seen", "2024-06-01T10:00:00Z"}}}},
       "",
       R"(["its website, in browser history"])",
       "",
       ""},
      {{{"vendor", "Slack"}, {"browser", {{"visits", 18446744073709551615u}, {"last_seen", "2024-06-01T10:00:00Z"}}}},
       "",
       R"(["its website, in browser history"])",
       "",
       ""},
  };
  for (const Case& c : cases) {
    DiscoverInputs inputs = base;
    inputs.as_of = c.as_of;
    // The scan's items are passed as the "detected" array of a JSON object.
    inputs.detected = {{"detected", json::array({c.item})}};
    const ordered_json document = discover(inputs);
    const ordered_json* slack = tool_named(document, "Slack");
    ASSERT_NE(slack, nullptr) << c.item;
    EXPECT_EQ((*slack)["seen_in"].dump(), c.seen_in) << c.item;
    if (c.users.empty()) {
      EXPECT_FALSE(slack->contains("users")) << c.item;
    } else {
      EXPECT_EQ((*slack)["users"]["by_team"]["(no team given)"].dump(), c.users) << c.item;
    }
    // An empty expected day means as_of must be JSON null.
    EXPECT_EQ(document["as_of"], c.document_as_of.empty() ? ordered_json() : ordered_json(c.document_as_of)) << c.item;
  }
}

// "slack" misses "Slack" because vendors must match exactly with case. Items with no vendor, or
// with a vendor outside the catalog, add nothing and raise no error.
TEST_F(Inputs, TheScansToolsMustNameACatalogVendorExactly) {
  DiscoverInputs inputs = base;
  inputs.detected = {{"detected", {{{"vendor", "slack"}, {"added", true}}, {{"added", true}}, {{"vendor", "Acme"}}}}};
  EXPECT_TRUE(discover(inputs)["tools"].empty());

  // Wrongly typed fields are not skipped. The nlohmann::json type error propagates out of discover
  // unchanged.
  inputs.detected = {{"detected", {{{"vendor", "Slack"}, {"added", "yes"}}}}};
  EXPECT_EQ(error_of(inputs), "[json.exception.type_error.302] type must be boolean, but is string");
  inputs.detected = {{"detected", {{{"vendor", "Slack"}, {"browser", {{"visits", "3"}}}}}}};
  EXPECT_EQ(error_of(inputs), "[json.exception.type_error.302] type must be number, but is string");
  // An item that is not an object fails when its fields are looked up.
  inputs.detected = {{"detected", {7}}};
  EXPECT_EQ(error_of(inputs), "[json.exception.type_error.306] cannot use value() with number");
  // with no vendors in the catalog nothing of an item is read
  inputs.catalog = json::object();
  EXPECT_EQ(error_of(inputs), "(no error)");
  inputs.catalog = json::array();
  EXPECT_EQ(error_of(inputs), "[json.exception.type_error.306] cannot use value() with array");
}

// The exclusion "Slack" removes the row "SLACK*SUB", which matched Slack. "notion" leaves Notion,
// so exclusions compare with case, and a name matching no tool does nothing. The excluded row's
// 2024-06-15 still sets as_of.
TEST_F(Inputs, ExclusionsRemoveToolsButTheirRowsStillDateTheDocument) {
  DiscoverInputs inputs = base;
  inputs.as_of.clear();
  inputs.expenses = {statement("s.csv", {{"2024-05-01", "Notion", "8"}, {"2024-06-15", "SLACK*SUB", "5"}})};
  inputs.exclude = {"Slack", "Nothing Here", "notion"};
  const ordered_json document = discover(inputs);
  EXPECT_EQ(tool_named(document, "Slack"), nullptr);
  EXPECT_NE(tool_named(document, "Notion"), nullptr);
  EXPECT_EQ(document["as_of"], "2024-06-15");
}

// A given timestamp is cut to its date, even with no dated input. An unreadable day such as "soon"
// gives null instead of falling back to the input days. An empty day takes the latest input day,
// or null when no input is dated.
TEST_F(Inputs, TheAsOfDay) {
  struct Case {
    std::string as_of;
    bool dated_input;
    ordered_json expected;
  };
  const Case cases[] = {
      {"2024-06-30", true, "2024-06-30"},
      {"2024-06-30T12:00:00Z", false, "2024-06-30"},
      {"soon", true, nullptr},
      {"", true, "2024-05-01"},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    DiscoverInputs inputs = base;
    inputs.as_of = c.as_of;
    if (c.dated_input) inputs.expenses = {statement("s.csv", {{"2024-05-01", "Corner Bakery", "3"}})};
    EXPECT_EQ(discover(inputs)["as_of"], c.expected) << c.as_of;
  }
}

// Per the cases, a systems entry declares a tool when its key is the tool's lowercase hyphenated
// name or its "vendor" equals the name without regard to case. An entry with a "retired" key
// declares nothing, even when the key is false. An array of systems is keyed "0", "1" and so on. A
// deployment without an object "systems" declares nothing.
TEST_F(Inputs, TheDeploymentFileDeclaresSystemsByNameKey) {
  struct Case {
    json deployment;
    std::string declared;  // "Slack,Google Workspace" as true/false
  };
  const Case cases[] = {
      {{{"systems", {{"slack", json::object()}, {"google-workspace", json::object()}}}}, "true,true"},
      {{{"systems", {{"chat", {{"vendor", "SLACK"}}}, {"gw", {{"vendor", "Google Workspace"}, {"retired", false}}}}}},
       "true,false"},
      {{{"systems", {{{"vendor", "Google Workspace"}}, json::object()}}}, "false,true"},  // array keys are "0", "1"
      {{{"systems", {{"Slack", {{"retired", nullptr}}}}}}, "false,false"},
      {json::array({"Slack"}), "false,false"},
      {nullptr, "false,false"},
  };
  for (const Case& c : cases) {
    DiscoverInputs inputs = base;
    inputs.expenses = {statement("s.csv", {{"2024-05-01", "Slack", "8"}, {"2024-05-01", "Google Workspace", "6"}})};
    inputs.deployment = c.deployment;
    const ordered_json document = discover(inputs);
    const std::string declared = (*tool_named(document, "Slack"))["declared"].dump() + "," +
                                 (*tool_named(document, "Google Workspace"))["declared"].dump();
    EXPECT_EQ(declared, c.declared) << c.deployment;
    // Derives the expected undeclared count from the two flags: both true gives 0, both false
    // gives 2, and a mix gives 1.
    const int undeclared = (c.declared == "true,true") ? 0 : (c.declared == "false,false" ? 2 : 1);
    EXPECT_EQ(document["summary"]["undeclared"], undeclared) << c.deployment;
  }
  DiscoverInputs inputs = base;
  // A systems entry must be an object, and its "vendor" must be a string. Otherwise the JSON type
  // error propagates.
  inputs.deployment = {{"systems", {{"slack", "yes"}}}};
  EXPECT_EQ(error_of(inputs), "[json.exception.type_error.306] cannot use value() with string");
  inputs.deployment = {{"systems", {{"slack", {{"vendor", 3}}}}}};
  EXPECT_EQ(error_of(inputs), "[json.exception.type_error.302] type must be string, but is number");
}

}  // namespace
}  // namespace trelm
