/*
 * Checks the readers that turn a statement or log file into rows of JSON objects, and the text
 * helpers they rest on. A file with a lower-case .csv extension is read as a header line followed
 * by data lines, and each row maps header names to text fields. Any other file is read as JSON
 * Lines, and only lines that parse to an object within the depth and value limits are kept. The
 * ReadRows fixture writes each case into a fresh temporary folder, and most tests hold read_rows,
 * for_each_row and count_rows to the same rows. The skipped counter is only ever added to.
 */
#include "common/rows.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "common/ir_error.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

using nlohmann::json;
using testing::TempDir;
using testing::write_file;

// json_text gives a string's own characters without quotes, null as empty text and anything else
// as compact JSON. Object keys come out sorted, as nlohmann::json stores them, so {"b": 1, "a":
// "x"} prints as {"a":"x","b":1}. Null and "" both give "".
TEST(JsonText, StringsAsTheyAreOtherValuesAsCompactJson) {
  struct Case {
    json value;
    std::string text;
  };
  const Case cases[] = {
      {"plain \"text\"", "plain \"text\""},
      {nullptr, ""},
      {200, "200"},
      {-3, "-3"},
      {1.5, "1.5"},
      {true, "true"},
      {json::parse(R"({"b": 1, "a": "x"})"), R"({"a":"x","b":1})"},
      {json::parse(R"([1, "a", null])"), R"([1,"a",null])"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_text(c.value), c.text) << c.value.dump();
}

// A quote switches quoting on or off anywhere in a field and is dropped, so ab"c,d"e,f reads as
// abc,de then f. A doubled quote inside quotes is one quote, and an unclosed quote runs to the end
// of the line. A bare carriage return is dropped outside quotes but kept inside them, spaces stay,
// and a trailing comma adds an empty field.
TEST(SplitCsvLine, FollowsTheQuotingRules) {
  struct Case {
    std::string line;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"2024-01-02,\"1,234.50\",Slack", {"2024-01-02", "1,234.50", "Slack"}},
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"never closed, at all", {"never closed, at all"}},
      {",", {"", ""}},
      {"a,", {"a", ""}},
      {"", {""}},
      {"ab\"c,d\"e,f", {"abc,de", "f"}},
      {"a\rb,c", {"ab", "c"}},
      {"\"a\rb\",c", {"a\rb", "c"}},
      {"\"ends in quote\"", {"ends in quote"}},
      {" padded , kept ", {" padded ", " kept "}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_csv_line(c.line), c.fields) << c.line;
}

// Only ASCII letters are lowered; non-ASCII bytes pass through unchanged.
TEST(ColumnKey, LowersAsciiAndUnderscoresSpacesAndHyphens) {
  EXPECT_EQ(column_key("User Principal-Name"), "user_principal_name");
  EXPECT_EQ(column_key("\xC3\x89t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
}

// A JSON Lines row whose member "a" holds arrays, one inside the next, so
// that the line nests `depth` deep.
std::string row_nested(std::size_t depth) {
  // The object is the first level and each bracket pair adds one, so row_nested(3) gives
  // {"a":[[]]}.
  return R"({"a":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

class ReadRows : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name, const std::string& content) {
    std::filesystem::path path = dir / name;
    write_file(path, content);
    return path;
  }
  TempDir dir;
};

TEST_F(ReadRows, CsvRowsMapHeaderToFieldsInNameOrder) {
  // Blank and space-only lines before the header are passed over. The blank line between the data
  // rows neither makes a row nor counts as skipped.
  auto path = file("s.csv", "\n  \nDate,Amount,Description\r\n2024-01-02,\"1,234.50\",Slack\r\n\r\n2024-02-02,5,Zoom");
  std::uint64_t skipped = 0;
  std::vector<json> rows = read_rows(path, &skipped);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].dump(), R"({"Amount":"1,234.50","Date":"2024-01-02","Description":"Slack"})");
  EXPECT_EQ(rows[1]["Description"], "Zoom");
  EXPECT_EQ(skipped, 0u);
  EXPECT_EQ(count_rows(path), 2u);
}

TEST_F(ReadRows, CsvRowWidthsAndRepeatedHeaders) {
  // A short line maps only the columns it reaches, a long line drops its extra fields, and ",,"
  // still gives three empty strings.
  auto short_long = file("a.csv", "a,b,c\n1,2\n1,2,3,4\n,,\n");
  std::vector<json> rows = read_rows(short_long, nullptr);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].dump(), R"({"a":"1","b":"2"})");
  EXPECT_EQ(rows[1].dump(), R"({"a":"1","b":"2","c":"3"})");
  EXPECT_EQ(rows[2].dump(), R"({"a":"","b":"","c":""})");

  // With a repeated header name, the later column's value overwrites the earlier one.
  auto repeated = file("b.csv", "id,id\n1,2\n");
  EXPECT_EQ(read_rows(repeated, nullptr).at(0).dump(), R"({"id":"2"})");
}

TEST_F(ReadRows, ByteOrderMarkStaysInTheFirstHeaderName) {
  auto path = file("bom.csv",
                   "\xEF\xBB\xBF"
                   "Date,Amount\n2024-01-01,3\n");
  json row = read_rows(path, nullptr).at(0);
  EXPECT_TRUE(
      row.contains("\xEF\xBB\xBF"
                   "Date"));
}

TEST_F(ReadRows, EmptyAndHeaderOnlyFilesHaveNoRows) {
  EXPECT_TRUE(read_rows(file("e.csv", ""), nullptr).empty());
  EXPECT_TRUE(read_rows(file("h.csv", "Date,Amount\n"), nullptr).empty());
  EXPECT_TRUE(read_rows(file("e.jsonl", ""), nullptr).empty());
}

TEST_F(ReadRows, JsonLinesKeepObjectsAndCountTheRest) {
  // The array, the text that is not JSON and the object with trailing text are three skipped
  // lines; the empty line is not counted. Starting at 10, the counter ends at 13.
  auto path = file("log.jsonl", "{\"a\":1,\"b\":[true,null]}\n[1]\nnot json\n{\"a\":2} trailing\n\n");
  std::uint64_t skipped = 10;
  std::vector<json> rows = read_rows(path, &skipped);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["a"], 1);
  EXPECT_EQ(skipped, 13u);
  EXPECT_EQ(count_rows(path), 1u);
  // Without a counter the same rows are read, and only the count is dropped.
  EXPECT_EQ(read_rows(path, nullptr), std::vector<json>({json::parse(R"({"a":1,"b":[true,null]})")}));
}

TEST_F(ReadRows, ForEachRowVisitsTheRowsReadRowsReturns) {
  struct Case {
    std::string name;
    std::string content;
    std::string rows;  // a JSON array
    std::uint64_t skipped;
  };
  // The header b,a,b,c names b twice, so for 1,2,3,4 the second b's 3 overwrites the 1. A line of
  // 9 reaches only the first b, 12,13,14 gives a=13 and b=14, and 19 is dropped. In deep.jsonl the
  // 200,000- and 65-level lines are the two skips, 64 levels is kept, and the bracketed string is
  // plain text.
  const Case cases[] = {
      {"s.csv", "Date,Amount\r\n\r\n2024-01-02,\"1,5\"\n,\n2024-02-02",
       R"([{"Amount": "1,5", "Date": "2024-01-02"}, {"Amount": "", "Date": ""}, {"Date": "2024-02-02"}])", 0},
      {"widths.csv", "b,a,b,c\n1,2,3,4\n5,6,7,8\n9\n10,11\n12,13,14\n15,16,17,18,19\nlong text here,2,3,4\n",
       R"([{"a": "2", "b": "3", "c": "4"}, {"a": "6", "b": "7", "c": "8"}, {"b": "9"}, {"a": "11", "b": "10"},
           {"a": "13", "b": "14"}, {"a": "16", "b": "17", "c": "18"}, {"a": "2", "b": "3", "c": "4"}])",
       0},
      {"log.jsonl", "{\"a\":1}\n[1]\n\nnot json\n{\"a\":{\"b\":2}}\n", R"([{"a": 1}, {"a": {"b": 2}}])", 2},
      // A line nested deeper than any document the program takes is no row,
      // as a malformed one is not: copied or written out, it would exhaust
      // the stack. Brackets inside a text do not nest.
      {"deep.jsonl",
       row_nested(200'000) + "\n" + row_nested(65) + "\n" + row_nested(64) + "\n{\"b\":\"" + std::string(100, '[') +
           "\"}\n{\"a\":1}\n",
       "[" + row_nested(64) + R"(, {"b": ")" + std::string(100, '[') + R"("}, {"a": 1}])", 2},
  };
  for (const Case& c : cases) {
    auto path = file(c.name, c.content);
    const std::vector<json> expected = json::parse(c.rows).get<std::vector<json>>();
    // Starting both counters at 1 shows that each call adds its skips rather than resetting the
    // count.
    std::uint64_t read_skipped = 1;
    std::uint64_t visit_skipped = 1;
    std::vector<json> visited;
    for_each_row(path, &visit_skipped, [&visited](json& row) { visited.push_back(row); });
    EXPECT_EQ(visited, expected) << c.name;
    EXPECT_EQ(read_rows(path, &read_skipped), expected) << c.name;
    EXPECT_EQ(visit_skipped, 1 + c.skipped) << c.name << ": added to, never reset";
    EXPECT_EQ(read_skipped, 1 + c.skipped) << c.name;
    EXPECT_EQ(count_rows(path), expected.size()) << c.name;
  }
  // A visitor that changes the row it was handed still gets every row whole.
  auto path = file("changed.csv", "a,b\n1,2\n3,4\n5,6\n");
  std::vector<json> changed;
  int turn = 0;
  // Each row is pushed before it is changed. A change could show up in a later element only if the
  // same row object were handed over again.
  for_each_row(path, nullptr, [&](json& row) {
    changed.push_back(row);
    if (turn == 0) row["a"] = 7;
    if (turn == 1) row["z"] = "extra";
    ++turn;
  });
  const std::vector<json> whole =
      json::parse(R"([{"a": "1", "b": "2"}, {"a": "3", "b": "4"}, {"a": "5", "b": "6"}])").get<std::vector<json>>();
  EXPECT_EQ(changed, whole);
  EXPECT_EQ(read_rows(path, nullptr), whole);

  int visits = 0;
  // Opening fails before any row is read, so the visitor never runs.
  EXPECT_THROW(for_each_row(dir / "missing.csv", nullptr, [&visits](json&) { ++visits; }), IrError);
  EXPECT_EQ(visits, 0);
}

TEST_F(ReadRows, OnlyALowerCaseCsvExtensionIsCsv) {
  struct Case {
    std::string name;
    std::size_t rows;
  };
  // Only the last extension counts, so data.2024.csv is CSV. By std::filesystem's rules .csv has
  // no extension. The non-CSV files are read as JSON Lines, where neither a,b nor 1,2 is JSON,
  // which gives two skipped lines.
  const Case cases[] = {{"data.2024.csv", 1}, {"UPPER.CSV", 0}, {".csv", 0}, {"noext", 0}};
  for (const Case& c : cases) {
    auto path = file(c.name, "a,b\n1,2\n");
    std::uint64_t skipped = 0;
    EXPECT_EQ(read_rows(path, &skipped).size(), c.rows) << c.name;
    EXPECT_EQ(count_rows(path), c.rows) << c.name;
    EXPECT_EQ(skipped, c.rows == 0 ? 2u : 0u) << c.name;
  }
}

TEST_F(ReadRows, CommentsAreNotJson) {
  auto path = file("c.jsonl", "{\"a\":1} // note\n/* x */ {\"a\":2}\n");
  EXPECT_TRUE(read_rows(path, nullptr).empty());
  EXPECT_EQ(count_rows(path), 0u);
}

TEST_F(ReadRows, UnopenableFilesThrowTheirPath) {
  // A folder named like a CSV file cannot be opened either; both give the path followed by ":
  // cannot open".
  const std::filesystem::path missing = dir / "missing.csv";
  std::filesystem::create_directory(dir / "folder.csv");
  for (const auto& path : {missing, dir / "folder.csv"}) {
    try {
      read_rows(path, nullptr);
      FAIL() << "no exception for " << path;
    } catch (const IrError& error) {
      EXPECT_EQ(std::string(error.what()), path.string() + ": cannot open");
    }
    EXPECT_THROW(count_rows(path), IrError);
  }
}

// A header of 4,096 columns is read; one of 5,000 is refused, by every
// reader alike, before any row is visited. A JSON Lines file has no header.
TEST_F(ReadRows, AHeaderOfMoreThan4096ColumnsIsRefused) {
  // header_of(n) gives three names and then c3 up to c(n-1), n columns in all.
  auto header_of = [](std::size_t columns) {
    std::string header = "Date,Description,Amount";
    for (std::size_t k = 3; k < columns; ++k) header += ",c" + std::to_string(k);
    return header;
  };
  const std::string row = "\n2024-05-01,Slack,8\n";
  auto widest = file("widest.csv", header_of(4096) + row);
  ASSERT_EQ(read_rows(widest, nullptr).size(), 1u);
  EXPECT_EQ(read_rows(widest, nullptr)[0].size(), 3u);
  EXPECT_EQ(count_rows(widest), 1u);
  EXPECT_EQ(csv_header(header_of(4096), widest).size(), 4096u);

  auto wide = file("wide.csv", header_of(5000) + row);
  const std::string refusal = wide.string() +
                              ": its first line has more than 4,096 columns, so it is not a "
                              "statement's column names: export the statement from your bank again "
                              "as CSV, with a first line such as Date,Description,Amount.";
  bool visited = false;
  // Every reader, csv_header included, throws TooManyColumns with the same message naming the
  // file.
  const std::function<void()> readers[] = {
      [&] { read_rows(wide, nullptr); },
      [&] { for_each_row(wide, nullptr, [&visited](json&) { visited = true; }); },
      [&] { count_rows(wide); },
      [&] { csv_header(header_of(5000), wide); },
  };
  for (const std::function<void()>& read : readers) {
    try {
      read();
      ADD_FAILURE() << "not refused";
    } catch (const TooManyColumns& error) {
      EXPECT_EQ(std::string(error.what()), refusal);
    }
  }
  EXPECT_FALSE(visited);
  // JSON Lines has no header limit: the 5,000-column line is simply not JSON and is skipped, and
  // the object before it stays a row.
  auto lines = file("wide.jsonl", "{\"a\":1}\n" + header_of(5000) + "\n");
  EXPECT_EQ(read_rows(lines, nullptr).size(), 1u);
}

// A JSON Lines line of thousands of values is no row, as one nested too
// deep is not: its parsed form would cost many times its bytes. Commas in
// strings are no values.
TEST_F(ReadRows, AJsonLinesLineOfTooManyValuesIsSkipped) {
  // row_of(n) gives an object whose "a" holds n zeros. 4,000 values are kept and 5,000 are
  // skipped, while 10,000 commas inside a string count as one value.
  auto row_of = [](std::size_t values) {
    std::string row = R"({"merchant":"Slack","a":[0)";
    for (std::size_t k = 1; k < values; ++k) row += ",0";
    return row + "]}";
  };
  auto path = file("values.jsonl",
                   row_of(4000) + "\n" + row_of(5000) + "\n" + R"({"a":")" + std::string(10'000, ',') + R"("})" + "\n");
  std::uint64_t skipped = 0;
  std::vector<json> rows = read_rows(path, &skipped);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["a"].size(), 4000u);
  EXPECT_EQ(rows[1]["a"].get<std::string>().size(), 10'000u);
  EXPECT_EQ(skipped, 1u);
  EXPECT_EQ(count_rows(path), 2u);
}

// The fields past a short header's are not split off: the row is its first
// fields, however many commas follow.
TEST_F(ReadRows, ALineFarWiderThanItsHeaderIsItsFirstFields) {
  // The quoted 2,x stays one field, the million commas after 3 add nothing, and 4 is still read as
  // its own row.
  auto path = file("commas.csv", "a,b,c\n1,\"2,x\",3" + std::string(1'000'000, ',') + "\n4\n");
  std::vector<json> rows = read_rows(path, nullptr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].dump(), R"({"a":"1","b":"2,x","c":"3"})");
  EXPECT_EQ(rows[1].dump(), R"({"a":"4"})");
}

TEST_F(ReadRows, LongLinesCrossTheReadBuffer) {
  // 3 << 20 is 3,145,728 bytes of x in one field. The last line has no newline and is still read.
  std::string big(3 << 20, 'x');
  auto path = file("big.csv", "h\n" + big + "\r\nlast");
  std::vector<json> rows = read_rows(path, nullptr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["h"].get<std::string>().size(), big.size());
  EXPECT_EQ(rows[1]["h"], "last");
}

// Row keys are put in key form with column_key, but the names are not, so the name Amount finds
// nothing. Keys are tried in sorted order: Amount (0x41) precedes amount, so 5 wins. A null or
// empty value gives "" rather than moving on to the next name.
TEST(FirstField, PlainNamesMatchByColumnKeyInKeyOrder) {
  struct Case {
    json row;
    std::vector<std::string_view> names;
    std::string expected;
  };
  const Case cases[] = {
      {{{"Amount", 5}, {"amount", 7}}, {"amount"}, "5"},
      {{{"date", nullptr}, {"time", "x"}}, {"date", "time"}, ""},
      {{{"Transaction Date", "2024-01-01"}}, {"date", "transaction_date"}, "2024-01-01"},
      {{{"amount", 12.5}}, {"amount"}, "12.5"},
      {{{"flag", true}}, {"flag"}, "true"},
      {{{"amount", "1"}}, {"Amount"}, ""},
      {{{"o", {{"k", "v"}}}}, {"o"}, R"({"k":"v"})"},
      {{{"a", ""}, {"b", "x"}}, {"a", "b"}, ""},
      {json::object(), {"a"}, ""},
  };
  for (const Case& c : cases) {
    std::string got;
    switch (c.names.size()) {
      case 1:
        got = first_field(c.row, {c.names[0]});
        break;
      default:
        got = first_field(c.row, {c.names[0], c.names[1]});
        break;
    }
    EXPECT_EQ(got, c.expected) << c.row.dump();
  }
}

// column_key lowers alternateId to alternateid with no underscore, so the first name misses and
// the second finds u1.
TEST(FirstField, DottedNamesWalkObjectsAndFirstArrayElements) {
  json actor = {{"actor", {{"alternateId", "u1"}}}};
  EXPECT_EQ(first_field(actor, {"actor.alternate_id", "actor.alternateid"}), "u1");

  json target = {{"target", json::array({{{"displayName", "Files"}}, {{"displayName", "Other"}}})}};
  EXPECT_EQ(first_field(target, {"target.displayname"}), "Files");

  // An empty array finds nothing, so the next name is tried.
  json empty = {{"target", json::array()}, {"app", "Mail"}};
  EXPECT_EQ(first_field(empty, {"target.displayname", "app"}), "Mail");

  // Name and name both become name, and the value met later in key order is returned.
  json last_wins = {{"u", {{"Name", "first"}, {"name", "second"}}}};
  EXPECT_EQ(first_field(last_wins, {"u.name"}), "second");

  // A null at the end of a dotted path falls through to the next name, although a plain top-level
  // null gave "".
  json null_leaf = {{"u", {{"name", nullptr}}}, {"v", "x"}};
  EXPECT_EQ(first_field(null_leaf, {"u.name", "v"}), "x");

  // A number where an object is needed ends the walk with "".
  json scalar = {{"u", 3}};
  EXPECT_EQ(first_field(scalar, {"u.name"}), "");
}

}  // namespace
}  // namespace trelm
