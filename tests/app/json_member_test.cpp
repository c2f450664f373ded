// member_or_empty reads a member the way value() does, without copying it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/json_member.hpp"

namespace trelm {
namespace {

using nlohmann::json;

TEST(JsonMember, GivesTheMemberItselfOrAnEmptyValueAsValueDoes) {
  // Covers a present array, a member of another type, a null member and a missing key, each read
  // as an array or as an object.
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
    const json& member = c.as_object ? object_member(object, c.key) : array_member(object, c.key);
    EXPECT_EQ(member, c.expected) << c.key;
    // Each result must equal what value() gives with the matching empty default, so one can stand
    // in for the other.
    EXPECT_EQ(member, object.value(c.key, c.as_object ? json::object() : json::array())) << c.key;
    if (object.contains(c.key)) {
      // For a present key the returned reference must be the stored member itself.
      EXPECT_EQ(&member, &object.at(c.key)) << c.key << ": a reference, not a copy";
    }
  }
}

TEST(JsonMember, RefusesWhatIsNotAnObjectWithValuesOwnError) {
  // Arrays, numbers, null and strings all make value() throw. The message it throws is recorded
  // first, and array_member must throw a type_error with the same text.
  for (const json& value : {json::array(), json(5), json(nullptr), json("text")}) {
    std::string expected;
    try {
      (void)value.value("vendors", json::array());
    } catch (const json::type_error& error) {
      expected = error.what();
    }
    // Without a recorded message, an empty expected text would make the comparison below prove
    // nothing.
    ASSERT_FALSE(expected.empty()) << value;
    try {
      (void)array_member(value, "vendors");
      ADD_FAILURE() << value << ": no error";
    } catch (const json::type_error& error) {
      EXPECT_EQ(std::string(error.what()), expected) << value;
    }
  }
}

}  // namespace
}  // namespace trelm
