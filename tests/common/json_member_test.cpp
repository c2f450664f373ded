// member_or and member read a member the way value() and the const
// operator[] do, without copying it.
#include "common/json_member.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace trelm {
namespace {

using nlohmann::json;

// member_or returns a reference that may point at its fallback, so the fallbacks are objects that
// live for the whole run rather than temporaries gone before the reference is read.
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
    // The fallback's type follows as_object, while a present member is returned whatever its type,
    // as the decisions string shows.
    const json& member = member_or(object, c.key, c.as_object ? kNoObject : kNoArray);
    EXPECT_EQ(member, c.expected) << c.key;
    EXPECT_EQ(member, object.value(c.key, c.as_object ? json::object() : json::array())) << c.key;
    if (object.contains(c.key)) {
      // Only present members can be checked by address, because a missing key yields the fallback
      // rather than anything inside object.
      EXPECT_EQ(&member, &object.at(c.key)) << c.key << ": a reference, not a copy";
    }
  }
}

// An integer read as value() reads it, except that a number the integer
// cannot hold reads as not given instead of converting with undefined
// behaviour. Each case is read as three types, each with its own fallback.
TEST(JsonMember, IntegerOrReadsOnlyANumberTheIntegerCanHold) {
  // Each fallback differs from every value a case reads successfully, so a fallback in the result
  // can only mean the number was refused.
  constexpr std::int64_t kNone64 = -77;
  constexpr std::int32_t kNone32 = -33;
  constexpr std::uint32_t kNoneUnsigned = 99;
  struct Case {
    const char* about;
    json value;
    std::int64_t as_int64;
    std::int32_t as_int32;
    std::uint32_t as_uint32;
  };
  // For example, 3e9 fits int64 and uint32, whose top is 4294967295, but passes the int32 top of
  // 2147483647, so only the int32 read falls back; 2^63 as a double is one past the int64 top and
  // falls back, while -2^63 is exactly the int64 bottom and reads.
  const Case cases[] = {
      {"a small count", 5, 5, 5, 5},
      {"zero", 0, 0, 0, 0},
      {"a negative number", -3, -3, -3, kNoneUnsigned},
      {"a fraction, cut toward zero", 2.9, 2, 2, 2},
      {"a negative fraction, cut toward zero", -2.9, -2, -2, kNoneUnsigned},
      {"a fraction above -1", -0.5, 0, 0, 0},
      {"past every integer", 1e300, kNone64, kNone32, kNoneUnsigned},
      {"below every integer", -1e300, kNone64, kNone32, kNoneUnsigned},
      {"past 32 bits, as a double", 3e9, 3000000000, kNone32, 3000000000u},
      {"past 31 bits", 2147483648, 2147483648, kNone32, 2147483648u},
      {"the least 32-bit integer", -2147483648, -2147483648, -2147483647 - 1, kNoneUnsigned},
      {"past 32 bits unsigned", 4294967296, 4294967296, kNone32, kNoneUnsigned},
      {"the largest unsigned 64-bit number", 18446744073709551615u, kNone64, kNone32, kNoneUnsigned},
      {"the largest 64-bit integer", 9223372036854775807, 9223372036854775807, kNone32, kNoneUnsigned},
      {"the least 64-bit integer", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min(),
       kNone32, kNoneUnsigned},
      {"2^63 as a double", 9223372036854775808.0, kNone64, kNone32, kNoneUnsigned},
      {"-2^63 as a double", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min(), kNone32, kNoneUnsigned},
      {"true", true, 1, 1, 1},
      {"false", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const json object = {{"visits", c.value}};
    EXPECT_EQ(integer_or(object, "visits", kNone64), c.as_int64) << c.about;
    EXPECT_EQ(integer_or(object, "visits", kNone32), c.as_int32) << c.about;
    EXPECT_EQ(integer_or(object, "visits", kNoneUnsigned), c.as_uint32) << c.about;
    // The same reads through ordered_json must agree, so the helper serves both object kinds.
    EXPECT_EQ(integer_or(nlohmann::ordered_json(object), "visits", kNone64), c.as_int64) << c.about;
  }
  // With no member at all, the fallback comes back as given.
  EXPECT_EQ(integer_or(json::object(), "visits", kNone64), kNone64) << "no member";
}

// Every other type fails as value() fails, with the library's own error.
TEST(JsonMember, IntegerOrRefusesWhatValueRefuses) {
  // Three objects whose member is a string, null or an array, then three values that are no object
  // at all.
  const json refused[] = {
      {{"visits", "3"}}, {{"visits", nullptr}}, {{"visits", json::array()}}, json::array(), json(5), json("text"),
  };
  for (const json& value : refused) {
    std::string expected;
    // The expected message is taken from value() itself, and the assertion below makes sure
    // value() did throw, so an empty message is never what gets compared.
    try {
      (void)value.value("visits", std::int64_t{0});
    } catch (const json::type_error& error) {
      expected = error.what();
    }
    ASSERT_FALSE(expected.empty()) << value;
    try {
      (void)integer_or(value, "visits", std::int64_t{0});
      ADD_FAILURE() << "no error for " << value;
    } catch (const json::type_error& error) {
      EXPECT_EQ(std::string(error.what()), expected) << value;
    }
  }
}

TEST(JsonMember, RefusesWhatIsNotAnObjectWithValuesOwnError) {
  // Null is among these: value() refuses it, as the non-empty message check confirms, and
  // member_or must refuse it too.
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

// member reads a missing key as null instead of throwing, but a null or an array value is no
// object and throws a type_error.
TEST(JsonMember, MissingKeysReadAsNullAndNonObjectsFail) {
  nlohmann::ordered_json object = nlohmann::ordered_json::parse(R"({"a": 1})");
  EXPECT_EQ(member(object, "a"), 1);
  EXPECT_TRUE(member(object, "b").is_null());
  EXPECT_THROW(member(nlohmann::ordered_json(), "a"), nlohmann::json::type_error);
  EXPECT_THROW(member(nlohmann::ordered_json::array(), "a"), nlohmann::json::type_error);
}

TEST(JsonMember, MemberGivesTheMemberItselfAndFailsAsOperatorBracketDoes) {
  const json object = {{"a", {1, 2}}};
  // Equal addresses show that member returns a reference into object, not a copy.
  EXPECT_EQ(&member(object, "a"), &object.at("a"));
  for (const json& value : {json::array(), json(5), json(nullptr), json("text")}) {
    std::string expected;
    try {
      (void)value["a"];
    } catch (const json::type_error& error) {
      expected = error.what();
    }
    ASSERT_FALSE(expected.empty()) << value;
    // ThrowsMessage requires both the type_error type and the exact text that the const operator[]
    // gave above.
    EXPECT_THAT([&] { (void)member(value, "a"); }, ::testing::ThrowsMessage<json::type_error>(expected)) << value;
  }
}

}  // namespace
}  // namespace trelm
