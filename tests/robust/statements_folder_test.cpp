// Entries placed by hand in the data folder, where the program keeps what
// it writes: none may hang a route, read a file elsewhere, stop the view or
// the report, be written through, or survive forget unannounced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/robust/served_program.hpp"
#include "tests/support/bound_socket.hpp"
#include "tests/support/immutable_folder.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::BoundSocket;
using testing::names_in;
using testing::read_file;
using testing::StartedProgram;
using testing::TempDir;
using testing::write_file;

const char* const kStatement =
    "Date,Description,Amount\n"
    "2024-04-02,SLACK TECHNOLOGIES,80.00\n"
    "2024-05-02,SLACK TECHNOLOGIES,80.00\n"
    "2024-06-02,SLACK TECHNOLOGIES,96.00\n";

class StatementsFolder : public ::testing::Test {
 protected:
  fs::path data() const { return dir_ / "data"; }
  fs::path statements() const { return data() / "statements"; }
  fs::path elsewhere() const { return dir_ / "elsewhere"; }

  // Starts the program on the data folder as it now is. A route that hangs
  // fails its request after the client's read timeout, a guard only: a
  // sound program answers at once.
  void start() {
    program_ = testing::start_program(dir_.path(), data());
    address_ = testing::read_address(*program_);
    ASSERT_NE(address_.port, 0);
    client_ = testing::page_client(address_);
    client_->set_read_timeout(20);
  }

  httplib::Result post(const std::string& path, const std::string& body = "{}") {
    return client_->Post(path, body, "application/json");
  }

  TempDir dir_;
  std::unique_ptr<StartedProgram> program_;
  testing::PageAddress address_;
  std::unique_ptr<httplib::Client> client_;
};

// Each entry beside one stored statement: the view answers and lists the
// statement alone, the report reads it alone, and forget takes the whole
// folder, the entry with it, without touching what a link names.
TEST_F(StatementsFolder, EntriesThatAreNotStatementsAreLeftOutAndForgetRemovesThem) {
  struct Case {
    const char* label;
    std::string name;
    std::function<bool(const fs::path& entry, const fs::path& elsewhere)> place;  // false: cannot be made here
  };
  std::unique_ptr<BoundSocket> socket;
  const Case cases[] = {
      {"a FIFO", "fifo.csv", [](const fs::path& entry, const fs::path&) { return mkfifo(entry.c_str(), 0600) == 0; }},
      {"a folder", "folder.csv",
       [](const fs::path& entry, const fs::path&) {
         write_file(entry / "inner.csv", kStatement);
         return true;
       }},
      {"a socket", "socket.csv",
       [&socket](const fs::path& entry, const fs::path&) {
         socket = std::make_unique<BoundSocket>(entry);
         return socket->bound();
       }},
      {"a name that is not UTF-8", "caf\xe9.csv",
       [](const fs::path& entry, const fs::path&) {
         write_file(entry, kStatement);
         return true;
       }},
      {"a link to a file elsewhere", "link.csv",
       [](const fs::path& entry, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere / "other.csv", entry);
         return true;
       }},
      {"a link to a FIFO elsewhere", "fifo-link.csv",
       [](const fs::path& entry, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere / "fifo", entry);
         return true;
       }},
      {"a link to a folder elsewhere", "folder-link.csv",
       [](const fs::path& entry, const fs::path& elsewhere) {
         fs::create_directory_symlink(elsewhere, entry);
         return true;
       }},
      {"a link to nothing", "dangling.csv",
       [](const fs::path& entry, const fs::path& elsewhere) {
         fs::create_symlink(elsewhere / "missing.csv", entry);
         return true;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(data());
    fs::remove_all(elsewhere());
    write_file(statements() / "bank.csv", kStatement);
    write_file(elsewhere() / "other.csv", kStatement);
    ASSERT_EQ(mkfifo((elsewhere() / "fifo").c_str(), 0600), 0);
    if (!c.place(statements() / c.name, elsewhere())) {
      ADD_FAILURE() << "could not place the entry";
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(start());

    httplib::Result state = client_->Get("/api/state");
    ASSERT_TRUE(state) << "GET /api/state did not answer";
    ASSERT_EQ(state->status, 200) << state->body;
    EXPECT_EQ(json::parse(state->body)["statements"],
              json::parse(R"([{"charges": 3, "name": "bank.csv", "rows": 3}])"));

    ASSERT_EQ(post("/api/add", R"({"name": "slack"})")->status, 200);
    httplib::Result report = post("/api/report");
    ASSERT_TRUE(report) << "POST /api/report did not answer";
    ASSERT_EQ(report->status, 200) << report->body;
    const json audit = json::parse(
        read_file(data() / "reports" / json::parse(report->body)["stamp"].get<std::string>() / "audit.json"));
    ASSERT_EQ(audit["tools"].size(), 1u) << audit["tools"];
    EXPECT_EQ(audit["tools"][0]["cost"]["charges"], 3) << "bank.csv alone is read";

    httplib::Result forget = post("/api/forget");
    ASSERT_TRUE(forget);
    EXPECT_EQ(forget->status, 200) << forget->body;
    EXPECT_FALSE(fs::exists(fs::symlink_status(statements())));
    EXPECT_EQ(names_in(elsewhere()), (std::set<std::string>{"fifo", "other.csv"}));
    EXPECT_EQ(read_file(elsewhere() / "other.csv"), kStatement);
    program_.reset();
    socket.reset();
  }
}

// The statements or reports folder made a link to a folder elsewhere: the
// upload or the report is refused in plain words and writes nothing there;
// forget then removes the link and leaves what it names alone.
TEST_F(StatementsFolder, ALinkedFolderIsNeverWrittenThrough) {
  struct Case {
    const char* folder;
    const char* path;
    std::string body;
  };
  const Case cases[] = {
      {"statements", "/api/statement?name=bank.csv", kStatement},
      {"reports", "/api/report", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    fs::remove_all(data());
    fs::remove_all(elsewhere());
    write_file(elsewhere() / "keep.txt", "the person's own");
    fs::create_directories(data());
    fs::create_directory_symlink(elsewhere(), data() / c.folder);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(post("/api/add", R"({"name": "slack"})")->status, 200);

    httplib::Result reply = client_->Post(c.path, c.body, "text/csv");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(json::parse(reply->body, nullptr, false),
              json({{"error", (data() / c.folder).string() +
                                  ": this folder is a link to somewhere else, and Trelm writes only into a folder "
                                  "of its own, so nothing was written"}}));
    EXPECT_EQ(names_in(elsewhere()), std::set<std::string>{"keep.txt"});
    EXPECT_EQ(names_in(data(), ".incoming-"), std::set<std::string>{});
    ASSERT_EQ(client_->Get("/api/state")->status, 200);

    ASSERT_EQ(post("/api/forget")->status, 200);
    EXPECT_FALSE(fs::exists(fs::symlink_status(data() / c.folder)));
    EXPECT_EQ(names_in(elsewhere()), std::set<std::string>{"keep.txt"});
    program_.reset();
  }
}

// The statements folder itself a link: what it names is not listed or read,
// and the report is made without it.
TEST_F(StatementsFolder, ALinkedStatementsFolderIsNotRead) {
  write_file(elsewhere() / "bank.csv", kStatement);
  fs::create_directories(data());
  fs::create_directory_symlink(elsewhere(), statements());
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_EQ(json::parse(client_->Get("/api/state")->body)["statements"], json::array());
  ASSERT_EQ(post("/api/add", R"({"name": "slack"})")->status, 200);
  httplib::Result report = post("/api/report");
  ASSERT_EQ(report->status, 200) << report->body;
  ASSERT_EQ(post("/api/statement/remove", R"({"name": "bank.csv"})")->status, 200);
  EXPECT_EQ(read_file(elsewhere() / "bank.csv"), kStatement) << "the remove route does not reach through it";
}

// The statements or reports folder a link to a folder elsewhere that holds
// names the start-up sweep takes in a folder of the program's own: the sweep
// does not reach through the link, and what it names stays as it was.
TEST_F(StatementsFolder, TheStartUpSweepDoesNotReachThroughALinkedFolder) {
  const char* const folders[] = {"statements", "reports"};
  const char* const entries[] = {
      "x.tmp",
      ".incoming-bank.csv",
      "2024-06-30 12.00.00.tmp/report.md",
      "2024-06-30 12.00.01.old.tmp/report.md",
      "2024-06-30 12.00.02/report.md.tmp",
  };
  for (const char* folder : folders) {
    SCOPED_TRACE(folder);
    fs::remove_all(data());
    fs::remove_all(elsewhere());
    for (const char* entry : entries) write_file(elsewhere() / entry, entry);
    write_file(data() / "state.json.tmp", "cut short");
    fs::create_directory_symlink(elsewhere(), data() / folder);
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_FALSE(fs::exists(data() / "state.json.tmp")) << "the sweep ran";
    EXPECT_EQ(names_in(elsewhere()),
              (std::set<std::string>{".incoming-bank.csv", "2024-06-30 12.00.00.tmp", "2024-06-30 12.00.01.old.tmp",
                                     "2024-06-30 12.00.02", "x.tmp"}));
    for (const char* entry : entries) EXPECT_EQ(read_file(elsewhere() / entry), entry) << entry;
    program_.reset();
  }
}

// A JSON Lines statement, placed or uploaded, with a line nested 200,000
// deep among its rows: that line is no row, as a malformed one is not, and
// the view and the report read the rest.
TEST_F(StatementsFolder, AStatementLineNestedTooDeepIsNoRow) {
  const std::string deep = R"({"description": "SLACK TECHNOLOGIES", "amount": )" + std::string(200'000, '[') +
                           std::string(200'000, ']') + "}\n";
  const std::string statement = R"({"date": "2024-04-02", "description": "SLACK TECHNOLOGIES", "amount": "80.00"})"
                                "\n" +
                                deep +
                                R"({"date": "2024-05-02", "description": "SLACK TECHNOLOGIES", "amount": "80.00"})"
                                "\n"
                                R"({"date": "2024-06-02", "description": "SLACK TECHNOLOGIES", "amount": "96.00"})"
                                "\n";
  write_file(statements() / "placed.jsonl", statement);
  ASSERT_NO_FATAL_FAILURE(start());
  httplib::Result uploaded = client_->Post("/api/statement?name=uploaded.jsonl", statement, "application/x-ndjson");
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->status, 200) << uploaded->body;
  httplib::Result view = client_->Get("/api/state");
  ASSERT_TRUE(view);
  ASSERT_EQ(view->status, 200) << view->body;
  const json statements = json::parse(view->body)["statements"];
  ASSERT_EQ(statements.size(), 2u) << statements;
  for (const json& listed : statements) EXPECT_EQ(listed["rows"], 3) << listed;
  ASSERT_EQ(post("/api/add", R"({"name": "slack"})")->status, 200);
  httplib::Result report = post("/api/report");
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200) << report->body;
}

// A FIFO left where the program writes a file before moving it in place:
// the write fails at once with "cannot write" instead of holding the lock
// until someone reads the FIFO, and the next request is answered.
TEST_F(StatementsFolder, AFifoAtANameTheProgramWritesUnderFailsTheWrite) {
  struct Case {
    const char* fifo;
    const char* path;
    std::string body;
    std::string target;  // the file the message names
  };
  const Case cases[] = {
      {".incoming-bank.csv", "/api/statement?name=bank.csv", kStatement, "statements/bank.csv"},
      {"state.json.tmp", "/api/add", R"({"name": "slack"})", "state.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    fs::remove_all(data());
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(mkfifo((data() / c.fifo).c_str(), 0600), 0);
    httplib::Result reply = client_->Post(c.path, c.body, "text/csv");
    ASSERT_TRUE(reply) << "the write did not answer";
    EXPECT_EQ(reply->status, 500);
    EXPECT_EQ(json::parse(reply->body, nullptr, false),
              json({{"error", (data() / c.target).string() + ": cannot write"}}));
    httplib::Result state = client_->Get("/api/state");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200);
    program_.reset();
  }
}

// Forget that cannot remove all it should says so, naming what is still
// there, and removes the rest. A folder where state.json belongs stops root
// as it stops anyone.
TEST_F(StatementsFolder, ForgetNamesWhatItCouldNotRemove) {
  write_file(statements() / "bank.csv", kStatement);
  write_file(data() / "state.json" / "inside", "a folder of the person's");
  ASSERT_NO_FATAL_FAILURE(start());
  httplib::Result forget = post("/api/forget");
  ASSERT_TRUE(forget);
  EXPECT_EQ(forget->status, 500);
  EXPECT_EQ(json::parse(forget->body, nullptr, false),
            json({{"error",
                   "Trelm could not delete everything it saved; still there: " + (data() / "state.json").string()}}));
  EXPECT_TRUE(fs::is_directory(data() / "state.json"));
  EXPECT_FALSE(fs::exists(statements())) << "the statements went";
  ASSERT_EQ(client_->Get("/api/state")->status, 200);
}

// A report that cannot be removed (root cannot remove from an immutable
// folder either): forget says the reports folder is still there; the
// state, the statements and the other report are gone.
TEST_F(StatementsFolder, ForgetNamesAReportFolderThatStays) {
  write_file(statements() / "bank.csv", kStatement);
  write_file(data() / "reports" / "2024-05-01 10.00.00" / "report.md", "# Kept\n");
  write_file(data() / "reports" / "2024-05-02 10.00.00" / "report.md", "# Goes\n");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(post("/api/add", R"({"name": "slack"})")->status, 200);
  const testing::ImmutableFolder held(data() / "reports" / "2024-05-01 10.00.00");
  if (!held.holds()) GTEST_SKIP() << "this file system cannot mark a folder immutable here";
  httplib::Result forget = post("/api/forget");
  ASSERT_TRUE(forget);
  EXPECT_EQ(forget->status, 500);
  EXPECT_EQ(
      json::parse(forget->body, nullptr, false),
      json({{"error", "Trelm could not delete everything it saved; still there: " + (data() / "reports").string()}}));
  EXPECT_FALSE(fs::exists(statements()));
  EXPECT_FALSE(fs::exists(data() / "state.json"));
  EXPECT_EQ(names_in(data() / "reports"), std::set<std::string>{"2024-05-01 10.00.00"});
  const json view = json::parse(client_->Get("/api/state")->body);
  EXPECT_EQ(view["tools"], json::array()) << "the state is gone from memory too";
  EXPECT_EQ(view["statements"], json::array());
}

}  // namespace
}  // namespace trelm
