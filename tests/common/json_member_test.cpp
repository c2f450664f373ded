// member_or and member read a member the way value() and the const
// operator[] do, without copying it.
#include "common/json_member.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace trelm {
namespace {

using nlohmann::json;

const json kNoArray = json::array();
const json kNoObject = json::object();

TEST(JsonMember, GivesTheMemberItselfOrAnEmptyValueAsValueDoes) {
  const json object = {{"vendors", {{{"vendor", "Slack"}}}}, {"decisions", "not an object"}, {"none", nullptr}};
  struct Case {
    const char* key;
    bool as_object;
    json expected;
  } cases[] = {
      {"vendors", false, object["vendors"]},
      {"decisions", true, "not an object"},  // any type, as value() gives it
      {"none", false, nullptr},
      {"missing", false, json::array()},
      {"missing", true, json::object()},
  };
  for (const Case& c : cases) {
    const json& member = member_or(object, c.key, c.as_object ? kNoObject : kNoArray);
    EXPECT_EQ(member, c.expected) << c.key;
    EXPECT_EQ(member, object.value(c.key, c.as_object ? json::object() : json::array())) << c.key;
    if (object.contains(c.key)) {
      EXPECT_EQ(&member, &object.at(c.key)) << c.key << ": a reference, not a copy";
    }
  }
}

TEST(JsonMember, RefusesWhatIsNotAnObjectWithValuesOwnError) {
  for (const json& value : {json::array(), json(5), json(nullptr), json("text")}) {
    std::string expected;
    try {
      (void)value.value("vendors", json::array());
    } catch (const json::type_error& error) {
      expected = error.what();
    }
    ASSERT_FALSE(expected.empty()) << value;
    try {
      (void)member_or(value, "vendors", kNoArray);
      ADD_FAILURE() << value << ": no error";
    } catch (const json::type_error& error) {
      EXPECT_EQ(std::string(error.what()), expected) << value;
    }
  }
}

TEST(JsonMember, MissingKeysReadAsNullAndNonObjectsFail) {
  nlohmann::ordered_json object = nlohmann::ordered_json::parse(R"({"a": 1})");
  EXPECT_EQ(member(object, "a"), 1);
  EXPECT_TRUE(member(object, "b").is_null());
  EXPECT_THROW(member(nlohmann::ordered_json(), "a"), nlohmann::json::type_error);
  EXPECT_THROW(member(nlohmann::ordered_json::array(), "a"), nlohmann::json::type_error);
}

TEST(JsonMember, MemberGivesTheMemberItselfAndFailsAsOperatorBracketDoes) {
  const json object = {{"a", {1, 2}}};
  EXPECT_EQ(&member(object, "a"), &object.at("a"));
  for (const json& value : {json::array(), json(5), json(nullptr), json("text")}) {
    std::string expected;
    try {
      (void)value["a"];
    } catch (const json::type_error& error) {
      expected = error.what();
    }
    ASSERT_FALSE(expected.empty()) << value;
    EXPECT_THAT([&] { (void)member(value, "a"); }, ::testing::ThrowsMessage<json::type_error>(expected)) << value;
  }
}

}  // namespace
}  // namespace trelm
