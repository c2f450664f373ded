#include "discover/vendors.hpp"

#include <gtest/gtest.h>

#include <random>

#include "common/names.hpp"
#include "tests/discover/discover_fixture.hpp"

namespace trelm {
namespace {

using nlohmann::json;

TEST(CatalogVendors, KeepsCatalogOrderAndDefaultsMissingMembers) {
  std::vector<CatalogVendor> vendors = catalog_vendors(testing::test_catalog());
  ASSERT_EQ(vendors.size(), 7u);
  EXPECT_EQ(vendors[0].vendor, "Slack");
  EXPECT_EQ(vendors[0].category, "chat");
  EXPECT_EQ(vendors[0].domains, (std::vector<std::string>{"slack.com", "slack-edge.com"}));
  EXPECT_EQ(vendors[6].vendor, "Linear");
  EXPECT_EQ(vendors[6].category, "");

  std::vector<CatalogVendor> bare = catalog_vendors(json::parse(R"({"vendors": [{}]})"));
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].vendor, "");
  EXPECT_TRUE(bare[0].domains.empty());
  EXPECT_TRUE(catalog_vendors(json::object()).empty());
}

TEST(CatalogVendors, MalformedCatalogsRaiseTheLibrarysTypeErrors) {
  struct Case {
    std::string catalog;
    std::string message;
  };
  const Case cases[] = {
      {"[]", "[json.exception.type_error.306] cannot use value() with array"},
      {"null", "[json.exception.type_error.306] cannot use value() with null"},
      {R"({"vendors": [3]})", "[json.exception.type_error.306] cannot use value() with number"},
      {R"({"vendors": [{"vendor": 1}]})", "[json.exception.type_error.302] type must be string, but is number"},
      {R"({"vendors": [{"category": null}]})", "[json.exception.type_error.302] type must be string, but is null"},
      {R"({"vendors": [{"domains": ["a.com", 2]}]})",
       "[json.exception.type_error.302] type must be string, but is number"},
      {R"({"vendors": [{"domains": "a.com"}]})", "[json.exception.type_error.302] type must be array, but is string"},
  };
  for (const Case& c : cases) {
    try {
      catalog_vendors(json::parse(c.catalog));
      ADD_FAILURE() << c.catalog << " was accepted";
    } catch (const json::type_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message) << c.catalog;
    }
  }
}

TEST(MatchVendor, DomainRuleFirstThenNameRuleInCatalogOrder) {
  const std::vector<CatalogVendor> vendors = catalog_vendors(testing::test_catalog());
  const VendorMatcher matcher(vendors);
  struct Case {
    std::string text;
    std::string vendor;  // "" for none
  };
  const Case cases[] = {
      // the domain rule: equal, in capitals, or under it after a "."
      {"slack.com", "Slack"},
      {"SLACK.COM", "Slack"},
      {"files.slack-edge.com", "Slack"},
      {"a.b.notion.so", "Notion"},
      {"myslack.com", ""},              // letters in front without a "."
      {"hellosign.com.example", ""},    // further labels after the domain
      {"slack.com.example", "Slack"},   // ... which the name rule may still reach
      {"slack.example", "Slack"},       // the domain's first label alone is no domain, but the name is a word
      {"sign.dropbox.com", "Dropbox"},  // an earlier vendor's domain wins over a later vendor's own one
      // the name rule: the name as whole words of the text
      {"SLACK TECHNOLOGIES*SUB", "Slack"},
      {"Slack", "Slack"},
      {"Slacker Radio", ""},
      {"GOOGLE*WORKSPACE", "Google Workspace"},
      {"google  workspace", ""},         // two spaces are not the name's one
      {"DROPBOX SIGN 1234", "Dropbox"},  // the first vendor in catalog order whose name stands in the text
      {"zoom.us.example.org", "Zoom"},
      {"Linear", "Linear"},
      {"", ""},
      {"   ", ""},
      // the domain rule is tried over every vendor before any name
      {"slack.hellosign.com", "Dropbox Sign"},
  };
  for (const Case& c : cases) {
    const CatalogVendor* found = matcher.match_vendor(c.text);
    EXPECT_EQ(found == nullptr ? std::string() : found->vendor, c.vendor) << '"' << c.text << '"';
    if (found != nullptr) {
      EXPECT_TRUE(found >= vendors.data() && found < vendors.data() + vendors.size()) << "not in the list: " << c.text;
    }
  }
}

TEST(MatchVendor, DomainRuleAloneIgnoresNames) {
  const std::vector<CatalogVendor> vendors = catalog_vendors(testing::test_catalog());
  const VendorMatcher matcher(vendors);
  EXPECT_EQ(matcher.match_domain("api.slack.com"), &vendors[0]);
  EXPECT_EQ(matcher.match_domain("Slack"), nullptr);
  EXPECT_EQ(matcher.match_domain(" slack.com"), nullptr);  // a blank is neither the domain nor a "." before it
  EXPECT_EQ(matcher.match_domain(" x.slack.com"), &vendors[0]);
}

TEST(MatchVendor, AVendorWithoutANameNeverMatchesByName) {
  const std::vector<CatalogVendor> vendors =
      catalog_vendors(json::parse(R"({"vendors": [{"domains": ["x.example"]}, {"vendor": "!"}]})"));
  const VendorMatcher matcher(vendors);
  EXPECT_EQ(matcher.match_vendor("anything at all"), nullptr);
  EXPECT_EQ(matcher.match_vendor("a ! b"), &vendors[1]);  // "!" keys to one space, standing between words
  EXPECT_EQ(matcher.match_vendor("www.x.example"), &vendors[0]);
}

// The matcher as a plain walk of the list, rule by rule, vendor by vendor.
const CatalogVendor* walk_the_list(const std::vector<CatalogVendor>& vendors, const std::string& text) {
  const std::string lowered = ascii_lowered(text);
  for (const CatalogVendor& vendor : vendors) {
    for (const std::string& domain : vendor.domains) {
      if (lowered == domain || (lowered.size() > domain.size() && lowered.ends_with(domain) &&
                                lowered[lowered.size() - domain.size() - 1] == '.')) {
        return &vendor;
      }
    }
  }
  const std::string haystack = " " + name_key(text) + " ";
  for (const CatalogVendor& vendor : vendors) {
    if (!name_key(vendor.vendor).empty() && haystack.find(" " + name_key(vendor.vendor) + " ") != std::string::npos) {
      return &vendor;
    }
  }
  return nullptr;
}

TEST(MatchVendor, AnswersAsAPlainWalkOfTheListWould) {
  // Names and domains that overlap, repeat, nest, differ in case or hold
  // only punctuation, and texts made of their pieces.
  const std::vector<CatalogVendor> vendors = catalog_vendors(json::parse(R"({"vendors": [
      {"vendor": "Box", "domains": ["box.com", "Box.net"]},
      {"vendor": "Dropbox Sign", "domains": ["sign.box.com", "hellosign.com"]},
      {"vendor": "Dropbox", "domains": ["dropbox.com", "box.com"]},
      {"vendor": "Monday.com", "domains": ["monday.com"]},
      {"vendor": "A  B", "domains": ["ab"]},
      {"vendor": "--", "domains": [""]},
      {"vendor": "", "domains": ["nameless.io"]},
      {"vendor": "Zoom Video Communications, Inc.", "domains": ["zoom.us"]},
      {"vendor": "Caf\u00e9", "domains": ["cafe.fr"]},
      {"vendor": "x", "domains": ["x"]}
  ]})"));
  const VendorMatcher matcher(vendors);
  const std::string pieces[] = {"box",         "Box",         ".",
                                "com",         "net",         "sign",
                                "drop",        "dropbox",     " ",
                                "  ",          "-",           "*",
                                "monday",      "a",           "b",
                                "ab",          "zoom",        "video",
                                "inc",         ",",           "caf",
                                "\xC3\xA9",    "x",           "nameless",
                                "io",          "hello",       "SIGN",
                                "123",         "DROPBOX",     "www.",
                                "sign.",       "box.com",     "DropBox.com",
                                "monday.com",  "zoom.us",     ".net",
                                "Box.net",     "nameless.io", "hellosign.com",
                                "sign.box.com"};
  std::mt19937 random(2024);
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    const int count = static_cast<int>(random() % 5);
    for (int k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
    EXPECT_EQ(matcher.match_vendor(text), walk_the_list(vendors, text)) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace trelm
