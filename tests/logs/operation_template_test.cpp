/*
 * Tests the turning of request paths into operation names: operation_template swaps each path
 * segment that looks_like_id accepts for "{}". It keeps every slash and empty segment, and keeps a
 * single trailing extension such as ".json" or ".xml". A table-driven test checks looks_like_id on
 * its own, and a last test feeds arbitrary bytes.
 */
#include "logs/operation_template.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace trelm {
namespace {

// "1.xml.json" stays as it is, so only one extension is split off before the check. Percent
// escapes are not decoded, and empty segments between slashes are kept.
TEST(OperationTemplate, ReplacesIdSegmentsAndKeepsEverySlash) {
  struct Case {
    std::string path;
    std::string operation;
  };
  const Case cases[] = {
      {"/api/users/12345/orders", "/api/users/{}/orders"},
      {"/api/items/550e8400-e29b-41d4-a716-4466554400ab", "/api/items/{}"},
      {"/files/5f2b7c9e8d1a4b3c2e1f0a9b.json", "/files/{}.json"},
      {"/feed/1234.xml", "/feed/{}.xml"},
      {"/customers/usr_4f7Gh2kQ/notes", "/customers/{}/notes"},
      {"/builds/a1b2c3d4e5f6", "/builds/{}"},
      {"/api/users/", "/api/users/"},
      {"/api//users", "/api//users"},
      {"users/42", "users/{}"},
      {"/docs/.json", "/docs/.json"},
      {"/docs/README.JSON", "/docs/README.JSON"},
      {"/", "/"},
      {"42", "{}"},
      {"/docs/x.json", "/docs/x.json"},
      {"/docs/1.xml.json", "/docs/1.xml.json"},
      {"/a/7.json/b/8.xml/", "/a/{}.json/b/{}.xml/"},
      {"/%31%32/12%20", "/%31%32/12%20"},
  };
  for (const Case& c : cases) EXPECT_EQ(operation_template(c.path), c.operation) << c.path;
}

// The cases show which segments count as IDs: all-digit strings, and lowercase hex with a dash at
// index 8. Long hex runs count too, as does a 2 to 4 letter lowercase prefix, an underscore and at
// least eight letters or digits. So does a mix of letters and digits with two or more digit runs.
// Uppercase hex and a leading minus do not count.
TEST(LooksLikeId, TellsIdsFromWords) {
  struct Case {
    std::string segment;
    bool id;
  };
  const Case cases[] = {
      {"0", true},
      {"007", true},
      {"12345", true},
      {"550e8400-e29b-41d4-a716-4466554400ab", true},
      {"550E8400-E29B-41D4-A716-4466554400AB", false},
      {"550e8400-e29b41d4a7164466554400-----", true},  // only the dash at index 8 is required
      {"550e8400e-29b-41d4-a716-4466554400ab", false},
      {"5f2b7c9e8d1a4b3c2e1f0a9b", true},
      {"5f2b7c9e8d1a4b3c2e1f0a9b5f2b7c9e8d1a4b3c", true},  // 40 hex bytes, no dash at 8
      {"abcdef0123456789abcdefa", false},                  // 23 hex bytes, one digit run
      {"deadbeef12cafe34babe567", true},                   // 23 hex bytes, three digit runs
      {"usr_4f7Gh2kQ", true},
      {"ab_12345678", true},
      {"abcd_ABCDEFGH", true},
      {"usr_4f7Gh2k", false},      // seven bytes after the underscore
      {"users_4f7Gh2kQ9", false},  // underscore at index 5
      {"u_4f7Gh2kQ9xyz", false},   // underscore at index 1
      {"Usr_4f7Gh2kQ", false},     // capital in the prefix
      {"usr_4f7Gh2kQ-1", false},
      {"a1b2c3d4e5f6", true},
      {"version2beta3", true},
      {"versionbeta3", false},  // one digit run
      {"1234567890a1", false},  // one non-digit
      {"x2", false},
      {"abc123", false},
      {"orders", false},
      {"", false},
      {"-1", false},
      {"\xD9\xA3\xD9\xA4", false},  // Arabic-Indic digits are not digits here
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_id(c.segment), c.id) << c.segment;
}

// Any bytes, including NUL and long runs, must come back with exactly as many slashes as went in.
TEST(OperationTemplate, AcceptsAnyBytes) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string inputs[] = {every_byte, every_byte + "/" + every_byte, std::string(5000, '/'),
                                std::string("/a\0b/12", 7), std::string(100000, '7') + ".json"};
  for (const std::string& path : inputs) {
    std::string operation = operation_template(path);
    EXPECT_EQ(std::count(operation.begin(), operation.end(), '/'), std::count(path.begin(), path.end(), '/'));
  }
  // A NUL inside a segment is kept, and the numeric segment after it is still replaced.
  EXPECT_EQ(operation_template(std::string("/a\0b/12", 7)), std::string("/a\0b/{}", 7));
}

}  // namespace
}  // namespace trelm
