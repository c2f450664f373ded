#include <gtest/gtest.h>

#include "discover/days.hpp"
#include "discover/discover.hpp"
#include "tests/discover/discover_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using testing::StatementRow;

class Document : public testing::DiscoverTest {
 protected:
  // The discovery document of one statement.
  ordered_json of_statement(const std::vector<StatementRow>& rows) {
    DiscoverInputs inputs = base;
    inputs.expenses = {statement("s.csv", rows)};
    return discover(inputs);
  }

  // Slack's rows: "monthly" and "active" users ann, bob, cy (three) and a
  // statement charging `monthly` on 2024-06-04 and 2024-05-05.
  DiscoverInputs slack_with_users(const std::string& monthly) {
    DiscoverInputs inputs = base;
    inputs.expenses = {statement("s.csv", {{"2024-05-05", "Slack", monthly}, {"2024-06-04", "Slack", monthly}})};
    inputs.sign_in_logs = {file("in.csv",
                                "app,user,time\n"
                                "Slack,ann,2024-06-01\nSlack,bob,2024-06-02\nSlack,cy,2024-06-03\n")};
    return inputs;
  }
};

std::string day_plus(const std::string& day, int days) { return format_day(parse_day(day) + days); }

TEST_F(Document, CostAndCadenceFromTheCharges) {
  struct Case {
    std::vector<StatementRow> rows;
    std::string cost;
    std::string monthly_spend = "";  // the summary's, as dumped; checked when given
  };
  const Case cases[] = {
      {{{"2024-01-05", "Slack", "10.00"}, {"2024-03-05", "Slack", "12.00"}, {"2024-02-05", "Slack", "10.00"}},
       R"({"monthly":12.0,"cadence":"monthly","charges":3,"last_charge":"2024-03-05","next_renewal":"2024-04-04",)"
       R"("basis":"expenses: 3 charges; the renewal estimated from their cadence"})"},
      {{{"2023-03-01", "Slack", "120.00"}, {"2024-03-01", "Slack", "144.00"}},
       R"({"monthly":12.0,"cadence":"yearly","charges":2,"last_charge":"2024-03-01","next_renewal":"2025-03-01",)"
       R"("basis":"expenses: 2 charges; the renewal estimated from their cadence"})"},
      {{{"2024-01-01", "Slack", "30.00"}, {"2024-04-01", "Slack", "30.00"}},
       R"({"monthly":10.0,"cadence":"quarterly","charges":2,"last_charge":"2024-04-01","next_renewal":"2024-07-01",)"
       R"("basis":"expenses: 2 charges; the renewal estimated from their cadence"})"},
      {{{"2024-01-01", "Slack", "10"}, {"2024-01-20", "Slack", "20"}, {"2024-03-15", "Slack", "30"}},
       R"({"monthly":17.31,"cadence":"irregular","charges":3,"last_charge":"2024-03-15","next_renewal":null,)"
       R"("basis":"expenses: 3 charges; the renewal estimated from their cadence"})"},
      {{{"2024-02-01", "Slack", "99.00"}},
       R"({"monthly":null,"cadence":"one charge seen","charges":1,"last_charge":"2024-02-01","next_renewal":null,)"
       R"("basis":"expenses: 1 charges; the renewal estimated from their cadence"})"},
      // same day: gap 0, irregular, the sum over 30 days
      {{{"2024-02-01", "Slack", "4"}, {"2024-02-01", "Slack", "5"}},
       R"({"monthly":9.0,"cadence":"irregular","charges":2,"last_charge":"2024-02-01","next_renewal":null,)"
       R"("basis":"expenses: 2 charges; the renewal estimated from their cadence"})"},
      // gaps 0 and 31 (the upper middle decides); the last charge is the latest day's largest amount
      {{{"2024-01-10", "Slack", "7"}, {"2024-02-10", "Slack", "9"}, {"2024-02-10", "Slack", "8"}},
       R"({"monthly":9.0,"cadence":"monthly","charges":3,"last_charge":"2024-02-10","next_renewal":"2024-03-11",)"
       R"("basis":"expenses: 3 charges; the renewal estimated from their cadence"})"},
      // "nan" is no amount the sums could carry: its row is skipped, leaving
      // one charge, and the total stays a number
      {{{"2024-01-05", "Slack", "10"}, {"2024-02-05", "Slack", "nan"}},
       R"({"monthly":null,"cadence":"one charge seen","charges":1,"last_charge":"2024-01-05","next_renewal":null,)"
       R"("basis":"expenses: 1 charges; the renewal estimated from their cadence"})",
       "0.0"},
  };
  for (const Case& c : cases) {
    const ordered_json document = of_statement(c.rows);
    ASSERT_EQ(document["tools"].size(), 1u) << c.cost;
    EXPECT_EQ(document["tools"][0]["cost"].dump(), c.cost);
    if (!c.monthly_spend.empty()) {
      EXPECT_EQ(document["summary"]["monthly_spend"].dump(), c.monthly_spend) << c.cost;
    }
  }
}

// A refund is an amount below 0 in a file whose charges are mostly above 0
// (so its signs stay as written); Zoom's charges keep it so where Slack has
// fewer than two. A charge of 0 pays nothing either.
TEST_F(Document, RefundsPayNothingTowardsTheCost) {
  struct Case {
    const char* name;
    std::vector<StatementRow> rows;
    std::string cost;  // Slack's, "null" when it has none
    std::string monthly_spend;
  };
  const std::vector<StatementRow> zoom = {{"2024-01-15", "Zoom", "15"}, {"2024-02-15", "Zoom", "15"}};
  auto with_zoom = [&zoom](std::vector<StatementRow> rows) {
    rows.insert(rows.end(), zoom.begin(), zoom.end());
    return rows;
  };
  const Case cases[] = {
      {"the latest charge a refund",
       {{"2024-01-10", "Slack", "25"}, {"2024-02-10", "Slack", "25"}, {"2024-03-10", "Slack", "-25"}},
       R"({"monthly":25.0,"cadence":"monthly","charges":2,"last_charge":"2024-02-10","next_renewal":"2024-03-11",)"
       R"("basis":"expenses: 2 charges; the renewal estimated from their cadence"})",
       "25.0"},
      // with the refund the gaps would be 15 and 16, an irregular cadence
      {"a refund between two charges",
       {{"2024-01-05", "Slack", "20"}, {"2024-01-20", "Slack", "-20"}, {"2024-02-05", "Slack", "20"}},
       R"({"monthly":20.0,"cadence":"monthly","charges":2,"last_charge":"2024-02-05","next_renewal":"2024-03-06",)"
       R"("basis":"expenses: 2 charges; the renewal estimated from their cadence"})",
       "20.0"},
      {"a refund beside one charge", with_zoom({{"2024-01-10", "Slack", "12"}, {"2024-01-10", "Slack", "-30"}}),
       R"({"monthly":null,"cadence":"one charge seen","charges":1,"last_charge":"2024-01-10","next_renewal":null,)"
       R"("basis":"expenses: 1 charges; the renewal estimated from their cadence"})",
       "15.0"},
      {"refunds only", with_zoom({{"2024-01-10", "Slack", "-9.99"}, {"2024-02-10", "Slack", "-9.99"}}), "null", "15.0"},
      // irregular: the sum of the charges above 0 over their own span
      {"an irregular tool's refund",
       {{"2024-01-01", "Slack", "10"},
        {"2024-01-20", "Slack", "20"},
        {"2024-02-01", "Slack", "-50"},
        {"2024-03-15", "Slack", "30"}},
       R"({"monthly":17.31,"cadence":"irregular","charges":3,"last_charge":"2024-03-15","next_renewal":null,)"
       R"("basis":"expenses: 3 charges; the renewal estimated from their cadence"})",
       "17.31"},
      // counted, it would be the last charge and make the monthly cost 0
      {"the latest charge 0.00",
       {{"2024-01-10", "Slack", "25"}, {"2024-02-10", "Slack", "25"}, {"2024-03-10", "Slack", "0.00"}},
       R"({"monthly":25.0,"cadence":"monthly","charges":2,"last_charge":"2024-02-10","next_renewal":"2024-03-11",)"
       R"("basis":"expenses: 2 charges; the renewal estimated from their cadence"})",
       "25.0"},
      // counted, its gaps of 15 and 16 would make the cadence irregular
      {"a charge of 0.00 between two charges",
       {{"2024-01-05", "Slack", "20"}, {"2024-01-20", "Slack", "0.00"}, {"2024-02-05", "Slack", "20"}},
       R"({"monthly":20.0,"cadence":"monthly","charges":2,"last_charge":"2024-02-05","next_renewal":"2024-03-06",)"
       R"("basis":"expenses: 2 charges; the renewal estimated from their cadence"})",
       "20.0"},
  };
  for (const Case& c : cases) {
    const ordered_json document = of_statement(c.rows);
    const ordered_json* slack = testing::tool_named(document, "Slack");
    ASSERT_NE(slack, nullptr) << c.name;
    EXPECT_EQ(slack->value("seen_in", ordered_json()).dump(), R"(["expenses"])") << c.name;
    EXPECT_EQ(slack->value("cost", ordered_json()).dump(), c.cost) << c.name;
    EXPECT_EQ(document["summary"]["monthly_spend"].dump(), c.monthly_spend) << c.name;
  }
}

TEST_F(Document, CadenceBoundsIncludeBothEnds) {
  struct Case {
    int gap;
    std::string cadence;
  };
  const Case cases[] = {{25, "irregular"}, {26, "monthly"},    {35, "monthly"},   {36, "irregular"},  {84, "irregular"},
                        {85, "quarterly"}, {95, "quarterly"},  {96, "irregular"}, {349, "irregular"}, {350, "yearly"},
                        {380, "yearly"},   {381, "irregular"}, {0, "irregular"}};
  for (const Case& c : cases) {
    const ordered_json cost = of_statement(
        {{"2022-01-01", "Slack", "60"}, {day_plus("2022-01-01", c.gap), "Slack", "60"}})["tools"][0]["cost"];
    EXPECT_EQ(cost["cadence"], c.cadence) << c.gap;
  }
}

TEST_F(Document, TheMedianOfAnEvenCountIsTheUpperMiddleGap) {
  // gaps 31, 365, 28, 60 in time order: sorted 28, 31, 60, 365, median 60
  std::vector<StatementRow> rows;
  const int gaps[] = {0, 31, 365, 28, 60};
  int day = 0;
  for (int gap : gaps) {
    day += gap;
    rows.push_back({day_plus("2022-01-01", day), "Slack", "10"});
  }
  EXPECT_EQ(of_statement(rows)["tools"][0]["cost"]["cadence"], "irregular");
  // and with the middle gaps 28 and 31 of four, the upper one (31) decides: monthly
  rows = {{"2024-01-01", "Slack", "10"},
          {"2024-01-02", "Slack", "10"},
          {"2024-01-30", "Slack", "10"},
          {"2024-03-01", "Slack", "10"},
          {"2025-03-01", "Slack", "10"}};
  EXPECT_EQ(of_statement(rows)["tools"][0]["cost"]["cadence"], "monthly");
}

TEST_F(Document, MoneyIsRoundedOnceFromUnroundedSums) {
  // Three monthly costs of 0.125: each shows rounded half away from zero
  // (0.13), the spend is rounded from their unrounded sum (0.375, not 0.39).
  const ordered_json document = of_statement({{"2024-01-01", "Slack", "0.125"},
                                              {"2024-02-01", "Slack", "0.125"},
                                              {"2024-01-01", "Notion", "0.125"},
                                              {"2024-02-01", "Notion", "0.125"},
                                              {"2024-01-01", "Linear", "0.125"},
                                              {"2024-02-01", "Linear", "0.125"}});
  for (const ordered_json& tool : document["tools"]) EXPECT_EQ(tool["cost"]["monthly"], 0.13) << tool["vendor"];
  EXPECT_EQ(document["summary"]["monthly_spend"].dump(), "0.38");
}

TEST_F(Document, SeatsPriceTheUnusedOnesAtTheMonthlyCostOverThoseInUse) {
  struct Case {
    json seats;
    std::string expected;  // "" for no "seats"
  };
  const Case cases[] = {
      {{{"Slack", {{"paid", 10}}}},
       R"({"paid":10,"active":3,"unused":7,"unused_monthly":35.0,"basis":"given; a seat's price: the monthly cost over the seats paid"})"},
      {{{"Slack", {{"paid", 0}}}},
       R"({"paid":0,"active":3,"unused":0,"unused_monthly":0.0,"basis":"given; a seat's price: the monthly cost over the seats paid"})"},
      {{{"SLACK", {{"paid", 2}, {"basis", "the admin page"}}}},
       R"({"paid":2,"active":3,"unused":0,"unused_monthly":0.0,"basis":"the admin page; a seat's price: the monthly cost over the seats paid"})"},
      // the last member in name order whose name key is the vendor's wins
      {{{"SLACK", {{"paid", 4}}}, {"slack", {{"paid", 6}}}},
       R"({"paid":6,"active":3,"unused":3,"unused_monthly":25.0,"basis":"given; a seat's price: the monthly cost over the seats paid"})"},
      {{{"Slack", json::object()}},
       R"({"paid":0,"active":3,"unused":0,"unused_monthly":0.0,"basis":"given; a seat's price: the monthly cost over the seats paid"})"},
      {{{"Notion", {{"paid", 10}}}}, ""},
      {json::array({{{"Slack", {{"paid", 10}}}}}), ""},
      // a count no integer holds reads as not given
      {{{"Slack", {{"paid", 1e300}}}},
       R"({"paid":0,"active":3,"unused":0,"unused_monthly":0.0,"basis":"given; a seat's price: the monthly cost over the seats paid"})"},
      {{{"Slack", {{"paid", 18446744073709551615u}}}},
       R"({"paid":0,"active":3,"unused":0,"unused_monthly":0.0,"basis":"given; a seat's price: the monthly cost over the seats paid"})"},
      {{{"Slack", {{"paid", 10.9}}}},
       R"({"paid":10,"active":3,"unused":7,"unused_monthly":35.0,"basis":"given; a seat's price: the monthly cost over the seats paid"})"},
  };
  for (const Case& c : cases) {
    DiscoverInputs inputs = slack_with_users("50.00");
    inputs.seats = c.seats;
    const ordered_json document = discover(inputs);
    const ordered_json& slack = document["tools"][0];
    EXPECT_EQ(slack.contains("seats") ? slack["seats"].dump() : "", c.expected) << c.seats;
    EXPECT_EQ(document["summary"]["unused_seats_monthly"],
              c.expected.empty() ? 0.0 : slack["seats"]["unused_monthly"].get<double>())
        << c.seats;
  }
}

TEST_F(Document, SeatsNeedUsersAndWellFormedEntries) {
  DiscoverInputs inputs = base;
  inputs.expenses = {statement("s.csv", {{"2024-05-05", "Slack", "50"}, {"2024-06-04", "Slack", "50"}})};
  inputs.seats = {{"Slack", {{"paid", 10}}}};
  const ordered_json slack = discover(inputs)["tools"][0];
  EXPECT_EQ(slack["seen_in"].dump(), R"(["expenses"])");
  EXPECT_FALSE(slack.contains("users"));
  EXPECT_FALSE(slack.contains("seats"));

  struct Case {
    json seats;
    std::string error;
  };
  const Case cases[] = {
      {{{"Slack", 10}}, "[json.exception.type_error.306] cannot use value() with number"},
      {{{"Slack", {{"paid", "10"}}}}, "[json.exception.type_error.302] type must be number, but is string"},
      {{{"Slack", {{"basis", false}}}}, "[json.exception.type_error.302] type must be string, but is boolean"},
  };
  for (const Case& c : cases) {
    DiscoverInputs with_users = slack_with_users("50");
    with_users.seats = c.seats;
    try {
      discover(with_users);
      ADD_FAILURE() << c.seats;
    } catch (const json::type_error& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.seats;
    }
  }
}

TEST_F(Document, UsersAreActiveWithinTheWindowOfTheAsOfDay) {
  DiscoverInputs inputs = base;
  inputs.sign_in_logs = {file("in.csv",
                              "app,user,time,team\n"
                              "Slack,at-edge,2024-05-31,Sales\n"
                              "Slack,too-old,2024-05-30,Sales\n"
                              "Slack,later,2024-07-15,\n"
                              "Slack,from-teams,2024-06-01,\n"
                              "Slack,empty-team,2024-06-01,\n"
                              "Slack,odd-team,2024-06-01,\n")};
  inputs.teams = {{"from-teams", "Ops"}, {"empty-team", ""}, {"odd-team", 5}, {"at-edge", "Ignored"}};
  ordered_json users = discover(inputs)["tools"][0]["users"];
  EXPECT_EQ(users.dump(), R"j({"seen":6,"active":5,"active_means":"signed in within 30 days of 2024-06-30",)j"
                          R"j("by_team":{"(no team given)":{"users":3,"active":3},"Ops":{"users":1,"active":1},)j"
                          R"j("Sales":{"users":2,"active":1}},"basis":"sign-in logs (people counted, never named)"})j");

  inputs.window_days = 0;
  inputs.as_of = "soon";
  users = discover(inputs)["tools"][0]["users"];
  EXPECT_EQ(users["active"], 0);
  EXPECT_EQ(users["active_means"], "signed in within 0 days of ?");

  inputs.teams = json::array({"Ops"});  // not an object: not given
  inputs.as_of.clear();                 // the latest day, 2024-07-15
  users = discover(inputs)["tools"][0]["users"];
  EXPECT_EQ(users["active"], 1);
  EXPECT_EQ(users["by_team"]["(no team given)"]["users"], 4);
}

TEST_F(Document, PathsComeFromTheToolsCategory) {
  struct Case {
    std::string merchant;
    std::string expected;  // the entry's keys from "category" to "path_detail"
  };
  const Case cases[] = {
      {"Slack", R"("category":"chat","path":"keep","path_why":"where you talk with other people: integrate with it",)"
                R"("path_detail":{"integrate":"Post notifications with its webhooks."})"},
      {"Notion",
       R"("category":"docs","path":"build","path_why":"notes and wiki pages: your own software can hold them",)"
       R"("path_detail":{"accept":["a page can be found by a word in it"],"must_do":["search pages"],)"
       R"j("records":["Page (title, body)"]})j"},
      {"Dropbox",
       R"("category":"files","path":"keep","path_why":"file storage and sharing with others: integrate with it")"},
      {"Google Workspace", R"("category":"office","path":"decide","path_why":"documents shared with others: keep it")"},
      {"Zoom", R"("category":"meetings","path":"decide","path_why":"its category has no path in the catalog")"},
      {"Linear",
       R"("category":"","path":"decide","path_why":"not in the catalog: decide with the person what it's for")"},
  };
  for (const Case& c : cases) {
    const std::string entry = of_statement({{"2024-01-01", c.merchant, "1"}})["tools"][0].dump();
    const std::string prefix = R"({"vendor":")" + c.merchant + R"(",)" + c.expected + R"(,"seen_in":["expenses"])";
    EXPECT_EQ(entry.substr(0, prefix.size()), prefix) << c.merchant;
  }
}

TEST_F(Document, CategoriesThatAreNoObjectsAreNotGivenOrFail) {
  DiscoverInputs inputs = base;
  inputs.expenses = {statement("s.csv", {{"2024-01-01", "Slack", "1"}})};
  inputs.catalog["categories"] = json::array();
  EXPECT_EQ(discover(inputs)["tools"][0]["path_why"], "its category has no path in the catalog");
  inputs.catalog["categories"] = {{"chat", "keep"}};
  EXPECT_THROW(discover(inputs), json::type_error);
  inputs.catalog["categories"] = {{"chat", {{"path", 1}}}};
  EXPECT_THROW(discover(inputs), json::type_error);
}

TEST_F(Document, ToolsGoDearestFirstThenByVendorName) {
  const ordered_json document = of_statement({
      {"2024-01-01", "Zoom", "12"},
      {"2024-02-01", "Zoom", "12"},  // 12.0
      {"2024-01-01", "Slack", "30"},
      {"2024-02-01", "Slack", "30"},   // 30.0
      {"2024-01-01", "Notion", "99"},  // one charge: 0
      {"2024-01-01", "Linear", "0"},
      {"2024-02-01", "Linear", "0"},  // nothing paid: no cost
      {"2024-01-01", "Dropbox", "-5"},
      {"2024-02-01", "Dropbox", "-5"},  // refunds only: no cost
      {"2024-01-01", "Corner Bakery", "4"},
      {"2024-01-02", "Corner Bakery", "4"},
  });
  std::vector<std::string> order;
  for (const ordered_json& tool : document["tools"]) order.push_back(tool["vendor"]);
  EXPECT_EQ(order, (std::vector<std::string>{"Slack", "Zoom", "Dropbox", "Linear", "Notion"}));
  EXPECT_EQ(document["summary"].dump(),
            R"({"tools":5,"undeclared":5,"monthly_spend":42.0,"unused_seats_monthly":0.0,"rows_skipped":0})");
}

TEST_F(Document, AToolLeftWithoutACostByANanAmountGoesLast) {
  const ordered_json document = of_statement({
      {"2024-01-01", "Zoom", "12"},
      {"2024-02-01", "Zoom", "12"},  // 12.0
      {"2024-01-01", "Dropbox", "10"},
      {"2024-02-01", "Dropbox", "nan"},  // "nan" skipped: one charge
      {"2024-01-01", "Linear", "5"},
      {"2024-02-01", "Linear", "5"},  // 5.0
      {"2024-01-01", "Slack", "30"},
      {"2024-02-01", "Slack", "30"},  // 30.0
  });
  std::vector<std::string> order;
  for (const ordered_json& tool : document["tools"]) order.push_back(tool["vendor"]);
  EXPECT_EQ(order, (std::vector<std::string>{"Slack", "Zoom", "Linear", "Dropbox"}));
}

TEST_F(Document, UnknownMerchantsThenUnknownApps) {
  DiscoverInputs inputs = base;
  inputs.expenses = {statement("s.csv", {{"2024-01-01", "Corner Bakery", "4"},
                                         {"2024-01-02", "Corner Bakery", "4"},
                                         {"2024-01-02", "ACME FUEL", "40"},
                                         {"bad", "Never Counted", "1"}})};
  inputs.sign_in_logs = {file("in.csv", "app,user,time\nWiki,ann,2024-01-01\nAcme CRM,bob,2024-01-01\n")};
  EXPECT_EQ(discover(inputs)["unknown"].dump(),
            R"([{"merchant":"ACME FUEL","charges":1,"so":"a vendor not in the catalog, or not software: check"},)"
            R"({"merchant":"Corner Bakery","charges":2,"so":"a vendor not in the catalog, or not software: check"},)"
            R"({"app":"Acme CRM","sign_ins":1,"so":"a vendor not in the catalog: check"},)"
            R"({"app":"Wiki","sign_ins":1,"so":"a vendor not in the catalog: check"}])");
}

TEST_F(Document, AnEmptyDocument) {
  DiscoverInputs inputs = base;
  inputs.as_of.clear();
  EXPECT_EQ(discover(inputs).dump(),
            R"({"about":"The SaaS found in what the company already has (sign-ins, expenses, egress, seats), )"
            R"(declared or not; people counted, never named.","as_of":null,"currency":"",)"
            R"("summary":{"tools":0,"undeclared":0,"monthly_spend":0.0,"unused_seats_monthly":0.0,"rows_skipped":0},)"
            R"("tools":[],"unknown":[]})");
}

// The report drops the unknown list: the rest of the document is the same.
TEST_F(Document, WithoutTheUnknownListTheRestIsTheSame) {
  DiscoverInputs inputs = base;
  inputs.expenses = {file("s.csv",
                          "date,merchant,amount\n2024-05-01,Slack,8\n2024-05-02,Zed,1\n2024-05-03,\xff Shop,1\n"
                          "2024-05-04,Caf\xc3\xa9,2\n2024-05-05,Zed,1\n")};
  inputs.sign_in_logs = {file("in.csv", "app,user,time\nW\xc3\xbcrfel,ann,2024-06-01\nPlain App,bob,2024-06-02\n")};
  ordered_json whole = discover(inputs);
  EXPECT_EQ(whole["unknown"].size(), 5u);
  whole["unknown"] = ordered_json::array();
  EXPECT_EQ(discover_without_unknown(inputs), whole);
}

}  // namespace
}  // namespace trelm
