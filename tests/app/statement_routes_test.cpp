/*
 * Drives the statement upload, remove and forget routes of a running app over HTTP and checks what
 * lands on disk. The Statements fixture makes a temporary folder and starts the app on its data
 * subfolder. Each test posts bodies through upload, which percent-encodes every byte of the name
 * so NUL and bytes that are not UTF-8 reach the server unchanged. Tests compare reply bodies,
 * stored bytes, folder listings and the /api/state view. They also call statement_file_name
 * directly to check that a stored name maps to itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "app/statement_name.hpp"
#include "tests/app/app_fixture.hpp"
#include "tests/support/immutable_folder.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::entries_under;
using testing::read_file;
using testing::reply_json;
using testing::RunningApp;
using testing::TempDir;
using testing::write_file;

// Two data rows under the header, so a clean upload reports rows 2 and charges 2; later tests
// append rows to it or match its size.
const std::string kStatement = "Date,Description,Amount\n2024-05-01,Slack,8.75\n2024-06-01,Slack,8.75\n";

// Encodes every byte, reserved or not, so the server receives the exact bytes, slashes and NULs
// included; byte 0xC3, for example, gives nibbles 12 and 3, so "%C3".
std::string url_encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    // The cast keeps bytes from 0x80 up non-negative where char is signed, so the shift and the
    // mask both index kHex within its 16 digits.
    const unsigned char byte = static_cast<unsigned char>(c);
    encoded += '%';
    encoded += kHex[byte >> 4];
    encoded += kHex[byte & 0xF];
  }
  return encoded;
}

httplib::Result upload(const RunningApp& running, const std::string& name, const std::string& content) {
  return running.post("/api/statement?name=" + url_encoded(name), content, "text/csv");
}

// The refusal, with the cause after it when one is known.
std::string no_rows_error(const std::string& file, const std::string& cause = "") {
  // A compact dump, so it matches the reply body byte for byte; the cause is joined with ". " only
  // when one is given.
  return json({{"error", file + ": no rows Trelm can read (a CSV with a date, a description and an amount)" +
                             (cause.empty() ? "" : ". " + cause)}})
      .dump();
}

// ensure_ascii with the replace handler lets names holding NUL or bytes that are not UTF-8 appear
// in failure messages without dump throwing.
std::string printable(const std::string& text) {
  return json(text).dump(-1, ' ', true, json::error_handler_t::replace);
}

class Statements : public ::testing::Test {
 protected:
  // dir is declared before running, so the folder exists when the app starts and is removed only
  // after the app is destroyed.
  Statements() : running(testing::options_in(dir / "data")) {}
  fs::path statements() const { return dir / "data" / "statements"; }
  TempDir dir;
  RunningApp running;
};

TEST_F(Statements, UploadedNamesBecomeSafeNames) {
  struct Case {
    std::string uploaded;
    std::string stored;
  };
  // Only the last path part is kept; a space or bracket becomes an underscore; an empty name or a
  // leading dot gets the statement stem; a name not ending in lowercase .csv gets .csv appended
  // (a.Csv and .CSV do too). Length: 200 x plus .csv, 204 bytes, is cut to 116 x plus .csv, 120
  // bytes, and 130 w with no extension also becomes 116 w plus .csv.
  const Case cases[] = {
      {"bank.csv", "bank.csv"},
      {"D:\\fakepath\\May 2024 (card).CSV", "May_2024__card_.CSV.csv"},
      {"", "statement.csv"},
      {".hidden", "statement.hidden.csv"},
      {"dir/", "statement.csv"},
      {"r\xC3\xA9sum\xC3\xA9.csv", "r__sum__.csv"},
      {"..", "statement...csv"},
      {std::string(200, 'x') + ".csv", std::string(116, 'x') + ".csv"},
      {std::string(116, 'y') + ".csv", std::string(116, 'y') + ".csv"},
      {std::string(117, 'z') + ".csv", std::string(116, 'z') + ".csv"},
      {std::string(130, 'w'), std::string(116, 'w') + ".csv"},
      {"events.jsonl", "events.jsonl.csv"},
      {"a.Csv", "a.Csv.csv"},
      {"csv", "csv.csv"},
      {"my_file-2.csv", "my_file-2.csv"},
      {"\xF0\x9F\x98\x80.csv", "____.csv"},
  };
  for (const Case& c : cases) {
    httplib::Result reply = upload(running, c.uploaded, kStatement);
    ASSERT_TRUE(reply) << printable(c.uploaded);
    EXPECT_EQ(reply->status, 200) << printable(c.uploaded);
    EXPECT_EQ(reply_json(reply)["statements"], json::array({{{"charges", 2}, {"name", c.stored}, {"rows", 2}}}))
        << printable(c.uploaded);
    EXPECT_EQ(read_file(statements() / c.stored), kStatement) << printable(c.uploaded);
    EXPECT_EQ(statement_file_name(c.stored), c.stored) << "a stored name passes through: " << c.stored;
    // Removed behind the app's back, so the next case expects a list of exactly its own file.
    fs::remove(statements() / c.stored);
  }
}

TEST(StatementFileName, NamesWindowsReservesForDevicesGetAnUnderscore) {
  struct Case {
    std::string uploaded;
    std::string stored;
  };
  // Device names match case-insensitively on the part before the first dot, as lpt9.backup.csv
  // shows. The underscore counts toward the cap: "_NUL." plus 111 x is 116 bytes before .csv. NUL
  // followed directly by x is no device name and keeps 3 plus 113 bytes.
  const Case cases[] = {
      {"CON", "_CON.csv"},
      {"con.csv", "_con.csv"},
      {"Prn.txt", "_Prn.txt.csv"},
      {"aux.CSV", "_aux.CSV.csv"},
      {"nUl.tar.gz", "_nUl.tar.gz.csv"},
      {"C:\\fakepath\\COM1.csv", "_COM1.csv"},
      {"com9", "_com9.csv"},
      {"LPT1.csv", "_LPT1.csv"},
      {"lpt9.backup.csv", "_lpt9.backup.csv"},
      {"NUL" + std::string(200, 'x'), "NUL" + std::string(113, 'x') + ".csv"},
      {"NUL." + std::string(200, 'x'), "_NUL." + std::string(111, 'x') + ".csv"},
      // Not device names: other digits, longer stems, a device name inside.
      {"COM0.csv", "COM0.csv"},
      {"LPT10.csv", "LPT10.csv"},
      {"CONSOLE.csv", "CONSOLE.csv"},
      {"CON_.csv", "CON_.csv"},
      {"my-con.csv", "my-con.csv"},
      {"AUX1.csv", "AUX1.csv"},
      {"_CON.csv", "_CON.csv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statement_file_name(c.uploaded), c.stored) << c.uploaded;
    // Each stored result must map to itself, so a name read back from the folder reaches the same
    // file.
    EXPECT_EQ(statement_file_name(c.stored), c.stored) << "a stored name passes through: " << c.stored;
  }
}

TEST_F(Statements, NoNameParameterMeansStatementCsv) {
  httplib::Result reply = running.post("/api/statement", kStatement, "text/csv");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(entries_under(statements()), std::set<std::string>({"statement.csv"}));
  EXPECT_EQ(reply->body, running.get("/api/state")->body) << "the reply is the state view";
}

TEST_F(Statements, NamesNeverLeaveTheStatementsFolder) {
  // A state file beside the statements folder, so a name that climbed out onto it would show in
  // the listing or in its bytes.
  write_file(dir / "data" / "state.json", "{}");
  struct Case {
    std::string uploaded;
    std::string stored;
  };
  // Only the part after the last slash or backslash is kept. A leading letter and colon are
  // dropped as a drive (C:outside.csv, a:b:c.csv), while 1: is no drive, so its colon becomes an
  // underscore, as does the colon left in b:c.csv. A NUL byte becomes an underscore and does not
  // end the name, so the x, NUL, /../../y.csv case still reduces to y.csv. The explicit lengths
  // keep those NULs, where the C-string constructor would stop at them.
  const Case cases[] = {
      {"../../outside.csv", "outside.csv"},
      {"..\\..\\outside.csv", "outside.csv"},
      {"a/../../b", "b.csv"},
      {"../state.json", "state.json.csv"},
      {"..\\", "statement.csv"},
      {"C:outside.csv", "outside.csv"},
      {"c:\\Windows\\win.ini", "win.ini.csv"},
      {"\\\\server\\share", "share.csv"},
      {"//server", "statement.csv"},
      {"a:b:c.csv", "b_c.csv"},
      {"1:x.csv", "1_x.csv"},
      {"..csv", "statement..csv"},
      {std::string("ev\0il.csv", 9), "ev_il.csv"},
      {std::string("../\0", 4), "_.csv"},
      {std::string("x\0/../../y.csv", 14), "y.csv"},
  };
  for (const Case& c : cases) {
    httplib::Result reply = upload(running, c.uploaded, kStatement);
    ASSERT_TRUE(reply) << printable(c.uploaded);
    EXPECT_EQ(reply->status, 200) << printable(c.uploaded);
    EXPECT_EQ(entries_under(statements()), std::set<std::string>({c.stored})) << printable(c.uploaded);
    // The whole temporary tree must hold exactly these entries, so nothing was written above or
    // beside the statements folder.
    EXPECT_EQ(entries_under(dir.path()), std::set<std::string>({"data", "data/state.json", "data/statements",
                                                                "data/statements/" + c.stored, "data/trelm.lock"}))
        << printable(c.uploaded);
    // Removed through the route, so each case starts from an empty folder.
    ASSERT_EQ(running.post("/api/statement/remove", json({{"name", c.stored}}).dump())->status, 200);
  }
  EXPECT_EQ(read_file(dir / "data" / "state.json"), "{}");
}

TEST_F(Statements, NamesThatAreNotUtf8Answer500BeforeAnythingIsWritten) {
  // Each name must fail path conversion with a 500 carrying the conversion message, both over HTTP
  // and when statement_file_name is called directly. The climb case is written as two literals
  // because a hex escape would otherwise take the following a as one more hex digit.
  const std::string cases[] = {
      "\xFF.csv",      // never a UTF-8 byte
      "\xC0\xAF.csv",  // "/" in an overlong form
      "..\xC0\xAF"
      "a",                 // the same inside a climb
      "\xED\xA0\x80.csv",  // a surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "a\xE2\x82",         // cut short
      "\x80",
  };
  for (const std::string& name : cases) {
    httplib::Result reply = upload(running, name, kStatement);
    ASSERT_TRUE(reply) << printable(name);
    EXPECT_EQ(reply->status, 500) << printable(name);
    EXPECT_NE(reply_json(reply).value("error", std::string()).find("Cannot convert character sequence"),
              std::string::npos)
        << reply->body;
    EXPECT_THROW(statement_file_name(name), fs::filesystem_error) << printable(name);
  }
  // The statements folder is created only after a name converts, so none of these cases left it
  // behind.
  EXPECT_FALSE(fs::exists(statements()));
}

TEST_F(Statements, AFileWithoutRowsIsRefusedAndLeavesNothing) {
  struct Case {
    std::string uploaded;
    std::string content;
    std::string stored;
    std::string cause;  // after the refusal, when the file shows one
  };
  const std::string names_alone =
      "It holds only column names and no transactions (the export may be of an empty period).";
  // Empty content or blank lines alone get no cause. A header alone, CR-only line ends, a data
  // line where the header belongs and an over-wide header each add their own cause.
  // Whitespace-only lines after a header count as no rows, as the card case shows. The wide header
  // has 3 names and 4997 commas, 5,000 columns.
  const Case cases[] = {
      {"", "", "statement.csv", ""},
      {"", "Date,Description,Amount\n", "statement.csv", names_alone},
      {"C:\\fakepath\\card.csv", "Date,Description,Amount\r\n\r\n  \t\r\n", "card.csv", names_alone},
      {"empty lines.csv", "\n\n\n", "empty_lines.csv", ""},
      {"budget.csv", "Date,Description,Amount\r2024-05-01,SLACK,8.75\r2024-06-01,SLACK,8.75\r", "budget.csv",
       "Its lines end with a carriage return alone, so Trelm reads the whole file as one line: open it in a "
       "spreadsheet and save it again as CSV, with commas and ordinary line ends (not \"CSV (Macintosh)\")."},
      {"card.csv", "2024-05-01,SLACK TECHNOLOGIES,8.75\n", "card.csv",
       "Trelm reads the first line as the column names, and this one holds data (a date or an amount), so the "
       "file needs a first line such as Date,Description,Amount: open it in a spreadsheet, insert a row at the top "
       "with those names above their columns, and save it as CSV, with commas."},
      // 5,000 columns: the header is refused before anything is read under it
      {"wide.csv", "Date,Description,Amount" + std::string(4997, ',') + "\n2024-05-01,Slack,8.75\n", "wide.csv",
       "Its first line has more than 4,096 columns, so it is not a statement's column names: export the statement "
       "from your bank again as CSV, with a first line such as Date,Description,Amount."},
  };
  for (const Case& c : cases) {
    httplib::Result reply = upload(running, c.uploaded, c.content);
    ASSERT_TRUE(reply) << c.uploaded;
    EXPECT_EQ(reply->status, 400) << c.uploaded;
    EXPECT_EQ(reply->body, no_rows_error(c.stored, c.cause)) << c.uploaded;
    EXPECT_EQ(entries_under(statements()), std::set<std::string>()) << c.uploaded;
  }
}

// As many columns as the reader takes, and data lines far wider than them.
TEST_F(Statements, AHeaderOf4096ColumnsIsStored) {
  // 3 names plus 4093 commas make exactly 4096 header columns; the first data line has 100,003
  // fields and still counts as a row.
  const std::string content = "Date,Description,Amount" + std::string(4093, ',') + "\n2024-05-01,Slack,8.75" +
                              std::string(100'000, ',') + "\n2024-06-01,Slack,8.75\n";
  httplib::Result reply = upload(running, "widest.csv", content);
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  EXPECT_EQ(reply_json(reply)["statements"], json::parse(R"([{"charges": 2, "name": "widest.csv", "rows": 2}])"));
  EXPECT_EQ(read_file(statements() / "widest.csv"), content);
}

TEST_F(Statements, ARefusedUploadLeavesTheStoredStatementOfThatNameAsItWas) {
  ASSERT_EQ(upload(running, "bank.csv", kStatement)->status, 200);
  ASSERT_EQ(upload(running, "other.csv", kStatement)->status, 200);
  const std::string before = running.get("/api/state")->body;
  // All three names reduce to bank.csv, so each refused upload aims at the file already stored.
  const std::string refused[] = {"bank.csv", "C:\\fakepath\\bank.csv", "x/bank.csv"};
  for (const std::string& name : refused) {
    httplib::Result reply = upload(running, name, "Date,Description,Amount\n");
    ASSERT_TRUE(reply) << name;
    EXPECT_EQ(reply->status, 400) << name;
    EXPECT_EQ(reply->body, no_rows_error("bank.csv",
                                         "It holds only column names and no transactions (the export "
                                         "may be of an empty period)."))
        << name;
    EXPECT_EQ(read_file(statements() / "bank.csv"), kStatement) << name;
    EXPECT_EQ(entries_under(statements()), std::set<std::string>({"bank.csv", "other.csv"})) << name;
    // A staged copy carries .incoming- in its name; none may remain anywhere under the temporary
    // folder after a refusal.
    for (const std::string& entry : entries_under(dir.path())) {
      EXPECT_EQ(entry.find(".incoming-"), std::string::npos) << "no staged upload left: " << entry;
    }
  }
  EXPECT_EQ(running.get("/api/state")->body, before);
}

// Uploads are received side by side, outside the lock, while forget runs:
// whatever the order, a statement kept is one upload whole, and no staged
// file is left.
TEST_F(Statements, UploadsOfOneNameAndForgetAtOnceLeaveOneWholeStatement) {
  // Month k adds k Zoom rows to kStatement, so the four bodies all differ and a kept file matches
  // exactly one upload.
  std::vector<std::string> contents;
  for (int month = 1; month <= 4; ++month) {
    std::string content = kStatement;
    for (int day = 10; day < 10 + month; ++day)
      content += "2024-0" + std::to_string(month) + "-" + std::to_string(day) + ",Zoom,14.99\n";
    contents.push_back(content);
  }
  // One slot per thread, the last for forget; each thread writes only its own slot, and all are
  // joined before the vector is read.
  std::vector<int> statuses(contents.size() + 1, 0);
  std::vector<std::thread> clients;
  for (std::size_t k = 0; k < contents.size(); ++k) {
    // k is captured by value because the loop moves on before the thread may run.
    clients.emplace_back([&, k] {
      httplib::Result reply = upload(running, "bank.csv", contents[k]);
      statuses[k] = reply ? reply->status : -1;
    });
  }
  clients.emplace_back([&] {
    httplib::Result reply = running.post("/api/forget", "{}");
    statuses.back() = reply ? reply->status : -1;
  });
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(statuses, std::vector<int>(contents.size() + 1, 200));
  // Forget may have come last of all, and taken it.
  if (fs::exists(statements() / "bank.csv")) {
    const std::string kept = read_file(statements() / "bank.csv");
    // The kept bytes must equal one whole body, never a mix of two.
    EXPECT_NE(std::find(contents.begin(), contents.end(), kept), contents.end()) << kept;
  }
  for (const std::string& entry : entries_under(dir.path())) {
    EXPECT_EQ(entry.find(".incoming-"), std::string::npos) << "no staged upload left: " << entry;
  }
}

TEST_F(Statements, ALaterUploadReplacesTheEarlierOne) {
  ASSERT_EQ(upload(running, "bank.csv", kStatement)->status, 200);
  const std::string second = "Date,Description,Amount\n2024-07-01,Zoom,15\n";
  // The Windows path reduces to bank.csv and replaces it: one row, one charge, one file.
  json view = reply_json(upload(running, "C:\\fakepath\\bank.csv", second));
  EXPECT_EQ(view["statements"], json::parse(R"([{"charges": 1, "name": "bank.csv", "rows": 1}])"));
  EXPECT_EQ(read_file(statements() / "bank.csv"), second);
  EXPECT_EQ(entries_under(statements()), std::set<std::string>({"bank.csv"}));

  // As many bytes again, so only the upload itself can tell the counts are new.
  const std::string third = "Date,Description,Amount\n07/01/2024,Zoom,15\n";
  ASSERT_EQ(third.size(), second.size());
  // The MM/DD/YYYY date gives no charge, so 0 shows the new bytes were read; the state view
  // afterwards must say the same.
  EXPECT_EQ(reply_json(upload(running, "bank.csv", third))["statements"][0]["charges"], 0);
  EXPECT_EQ(reply_json(running.get("/api/state"))["statements"][0]["charges"], 0);
}

TEST_F(Statements, JsonLinesAreStoredAndReadAsCsv) {
  // Read as CSV, the first JSON line becomes the header and the other two are rows, none of them a
  // charge.
  json view = reply_json(upload(running, "events.jsonl", "{\"a\": 1}\n{\"a\": 2}\n{\"a\": 3}\n"));
  EXPECT_EQ(view["statements"], json::parse(R"([{"charges": 0, "name": "events.jsonl.csv", "rows": 2,
      "why": "It holds JSON, and Trelm reads statements saved as CSV: export the transactions as CSV instead."}])"))
      << "the first line is the header";

  httplib::Result one_line = upload(running, "one.jsonl", "{\"a\": 1}\n");
  ASSERT_TRUE(one_line);
  EXPECT_EQ(one_line->status, 400) << "one JSON object is a header alone once it is read as CSV";
  EXPECT_EQ(one_line->body, no_rows_error("one.jsonl.csv",
                                          "It holds JSON, and Trelm reads statements saved as CSV: "
                                          "export the transactions as CSV instead."));
}

TEST_F(Statements, RemoveTakesTheSafeNameOfWhatItIsGiven) {
  write_file(dir / "data" / "state.json", "{}");
  const std::set<std::string> all = {"May_2024__card_.CSV.csv", "bank.csv", "statement.csv"};
  struct Case {
    std::string body;
    int status;
    std::set<std::string> left;
  };
  // Each case first restores all three files. A name goes through the same naming as an upload:
  // the Windows path and ../bank.csv find stored files, while ../state.json becomes state.json.csv
  // and finds none. An empty name, an object without a name, a body that is not JSON and an array
  // all remove statement.csv. A number as the name is a 500 that removes nothing, and a missing
  // file still answers 200.
  const Case cases[] = {
      {R"({"name": "missing.csv"})", 200, all},
      {R"({"name": "bank.csv"})", 200, {"May_2024__card_.CSV.csv", "statement.csv"}},
      {R"({"name": "C:\\fakepath\\May 2024 (card).CSV"})", 200, {"bank.csv", "statement.csv"}},
      {R"({"name": "../bank.csv"})", 200, {"May_2024__card_.CSV.csv", "statement.csv"}},
      {R"({"name": "../state.json"})", 200, all},
      {R"({"name": ""})", 200, {"May_2024__card_.CSV.csv", "bank.csv"}},
      {"{}", 200, {"May_2024__card_.CSV.csv", "bank.csv"}},
      {"not json", 200, {"May_2024__card_.CSV.csv", "bank.csv"}},
      {R"([{"name": "bank.csv"}])", 200, {"May_2024__card_.CSV.csv", "bank.csv"}},
      {R"({"name": 5})", 500, all},
  };
  for (const Case& c : cases) {
    for (const std::string& name : all) write_file(statements() / name, kStatement);
    httplib::Result reply = running.post("/api/statement/remove", c.body);
    ASSERT_TRUE(reply) << c.body;
    EXPECT_EQ(reply->status, c.status) << c.body;
    if (c.status == 200) {
      EXPECT_EQ(reply->body, running.get("/api/state")->body) << c.body;
    }
    EXPECT_EQ(entries_under(statements()), c.left) << c.body;
    EXPECT_EQ(read_file(dir / "data" / "state.json"), "{}") << c.body;
  }
}

// A statement that cannot be removed (its folder marked immutable) is named
// in a 500, as forget names what it could not remove, and stays listed.
TEST_F(Statements, ARemovalThatFailsSaysSoAndTheStatementStays) {
  ASSERT_EQ(upload(running, "bank.csv", kStatement)->status, 200);
  const std::string view = running.get("/api/state")->body;
  {
    // Held only inside this block; once it ends, the folder can change again, so the file is
    // checked and then removed.
    const testing::ImmutableFolder held(statements());
    // GTEST_SKIP returns from the test, so nothing after it runs where the folder could not be
    // held.
    if (!held.holds()) GTEST_SKIP() << "this file system cannot mark a folder immutable here";
    httplib::Result reply = running.post("/api/statement/remove", R"({"name": "bank.csv"})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(reply_json(reply), json({{"error", "Trelm could not delete the statement; still there: " +
                                                     (statements() / "bank.csv").string()}}));
    EXPECT_EQ(running.get("/api/state")->body, view);
  }
  EXPECT_EQ(read_file(statements() / "bank.csv"), kStatement);
  ASSERT_EQ(running.post("/api/statement/remove", R"({"name": "bank.csv"})")->status, 200);
  EXPECT_EQ(reply_json(running.get("/api/state"))["statements"], json::array());
}

// A folder of the person's under a statement's name: an upload of that name
// is refused in plain words, a removal of it leaves it, and the folder,
// what it holds and every stored statement stay.
TEST_F(Statements, AFolderUnderTheNameKeepsTheFolderAndEveryStatement) {
  ASSERT_EQ(upload(running, "card.csv", kStatement)->status, 200);
  // bank.csv is a folder holding a file and empty.csv is an empty folder, both named as a
  // statement would be.
  write_file(statements() / "bank.csv" / "notes.txt", "the person's own");
  fs::create_directories(statements() / "empty.csv");
  const std::string view = running.get("/api/state")->body;
  const std::set<std::string> entries = entries_under(dir / "data");
  for (const std::string name : {"bank.csv", "empty.csv"}) {
    httplib::Result reply = upload(running, name, kStatement);
    ASSERT_TRUE(reply) << name;
    // A folder in the way gives 409; the removal after it answers 200 yet takes nothing.
    EXPECT_EQ(reply->status, 409) << name;
    EXPECT_EQ(reply_json(reply),
              json({{"error", name + ": a folder of that name is in the statements folder, so Trelm kept nothing "
                                     "of the upload"}}));
    ASSERT_EQ(running.post("/api/statement/remove", json({{"name", name}}).dump())->status, 200) << name;
    EXPECT_EQ(entries_under(dir / "data"), entries) << name;
    EXPECT_EQ(running.get("/api/state")->body, view) << name;
  }
  EXPECT_EQ(read_file(statements() / "bank.csv" / "notes.txt"), "the person's own");
}

TEST_F(Statements, EachSaysHowManyChargesWereReadAndWhyNone) {
  upload(running, "clean.csv", kStatement);
  upload(running, "partly.csv", "Date,Description,Amount\n2024-05-01,Slack,8.75\n2024-06-01,Slack,inf\n");
  json view = reply_json(upload(running, "semicolons.csv", "Date;Description;Amount\n2024-05-01;Slack;-8,75\n"));
  // Row numbers count the header as row 1, so inf on the second data line is row 3. The semicolon
  // file reports 1 row and 0 charges, with one why naming both its separators and its comma
  // amount.
  EXPECT_EQ(view["statements"], json::parse(R"([
    {"charges": 2, "name": "clean.csv", "rows": 2},
    {"charges": 1, "name": "partly.csv", "rows": 2,
     "why": "1 row was skipped because it has an amount that is not a plain number (row 3: \"inf\"): open it in a spreadsheet, write the amounts with a point before the cents and no currency sign (like 12.50), and save it as CSV, with commas."},
    {"charges": 0, "name": "semicolons.csv", "rows": 1,
     "why": "Its columns are separated by semicolons, not commas. Its amounts are not plain numbers (the first is \"-8,75\"): open it in a spreadsheet, write the amounts with a point before the cents and no currency sign (like 12.50), and save it as CSV, with commas between the columns."}
  ])"))
      << view["statements"].dump(1);
}

// A statement stored again by hand with the size and time of the one before
// it: the state view reads it afresh only when what it kept was dropped.
TEST_F(Statements, RemovalAndForgetDropWhatWasKept) {
  // The same size as kStatement, and below the same write time, so only a dropped kept reading
  // lets the view see the new bytes; their MM/DD/YYYY dates give 0 charges.
  const std::string replacement = "Date,Description,Amount\n05/01/2024,Slack,8.75\n06/01/2024,Slack,8.75\n";
  ASSERT_EQ(replacement.size(), kStatement.size());
  const std::string drops[] = {"/api/statement/remove", "/api/forget"};
  for (const std::string& route : drops) {
    ASSERT_EQ(upload(running, "bank.csv", kStatement)->status, 200) << route;
    const fs::file_time_type time = fs::last_write_time(statements() / "bank.csv");
    ASSERT_EQ(running.post(route, R"({"name": "bank.csv"})")->status, 200) << route;
    write_file(statements() / "bank.csv", replacement);
    // Restores the earlier write time, so size and time both match what was kept.
    fs::last_write_time(statements() / "bank.csv", time);
    EXPECT_EQ(reply_json(running.get("/api/state"))["statements"][0]["charges"], 0) << route;
    fs::remove(statements() / "bank.csv");
  }
}

TEST(StatementAmounts, NoAmountMakesTheReportFail) {
  TempDir dir;
  AppOptions options = testing::options_in(dir / "data");
  options.test_as_of = "2024-06-30";
  RunningApp running(options);
  ASSERT_EQ(running.post("/api/add", R"({"name": "Slack"})")->status, 200);
  // Every amount here, from inf to 1e15, is expected to be skipped as not a plain number. Both May
  // rows drop, leaving charges 2 of 4 rows, and the tool's monthly cost stays 8.0 whatever the
  // skipped value.
  const std::string amounts[] = {"inf", "-inf", "nan", "1e400", "1e308", "-1e308", "1e306", "1e15", "-1e15"};
  for (const std::string& amount : amounts) {
    const std::string statement = "Date,Description,Amount\n2024-05-02,SLACK," + amount + "\n2024-05-02,SLACK," +
                                  amount + "\n2024-06-02,SLACK,8.00\n2024-07-02,SLACK,8.00\n";
    json view = reply_json(upload(running, "bank.csv", statement));
    EXPECT_EQ(view["statements"][0]["charges"], 2) << amount;
    EXPECT_EQ(view["statements"][0]["rows"], 4) << amount;
    EXPECT_TRUE(view["statements"][0]["why"].get<std::string>().starts_with(
        "2 rows were skipped because they have amounts that are not plain numbers (the first in row 2: "))
        << amount;
    httplib::Result reply = running.post("/api/report", "{}");
    ASSERT_TRUE(reply) << amount;
    ASSERT_EQ(reply->status, 200) << amount << " " << reply->body;
    // The report's reply names the folder it wrote; audit.json is read from there.
    const json audit = json::parse(read_file(fs::path(reply_json(reply)["folder"].get<std::string>()) / "audit.json"));
    ASSERT_EQ(audit["tools"].size(), 1u) << amount;
    EXPECT_EQ(audit["tools"][0]["cost"]["monthly"], 8.0) << amount;
  }
}

TEST_F(Statements, ABodyOverTheLimitGets413AndStoresNothing) {
  // 32 << 20 is 33,554,432 bytes, so one more is the smallest body over the limit.
  const std::string big((32u << 20) + 1, 'x');
  httplib::Result reply = upload(running, "big.csv", big);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 413);
  // Even this early refusal carries the caching and content headers checked here.
  EXPECT_EQ(reply->get_header_value("Cache-Control"), "no-store");
  EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(reply->get_header_value("Referrer-Policy"), "no-referrer");
  EXPECT_TRUE(reply->has_header("Content-Security-Policy"));
  EXPECT_FALSE(fs::exists(statements()));
}

}  // namespace
}  // namespace trelm
