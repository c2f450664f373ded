// An audit that fails while its files are written, in the same second as
// the audit before it, so that both name the same report folder. The
// folder must stay the earlier audit's, whole: every file the page can
// download is that audit's, and the state's report is that audit.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/robust/served_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::names_in;
using testing::read_file;
using testing::StartedProgram;
using testing::TempDir;

const char* const kStatement =
    "Date,Description,Amount,Currency\r\n"
    "2024-04-02,SLACK TECHNOLOGIES,80.00,USD\r\n"
    "2024-05-02,SLACK TECHNOLOGIES,80.00,USD\r\n"
    "2024-06-02,SLACK TECHNOLOGIES,96.00,USD\r\n";
const char* const kReportFiles[] = {"report.md", "brief-for-your-ai.md", "applications-log.csv", "audit.json"};
const char* const kMoreTools[] = {"notion", "zoom", "hubspot", "asana", "figma"};

using Files = std::map<std::string, std::string>;

bool ok(const httplib::Result& reply) { return reply && reply->status == 200; }

// The tool's name as the tool list shows it (the catalog's spelling).
std::string vendor_of(httplib::Client& client, const std::string& name) {
  const json view = json::parse(client.Get("/api/state")->body);
  for (const json& tool : view["tools"]) {
    std::string lower = tool["vendor"];
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == name) return tool["vendor"];
  }
  return name;
}

void decide_more(httplib::Client& client, const char* decision) {
  for (const char* tool : kMoreTools) {
    client.Post("/api/decide", json{{"vendor", vendor_of(client, tool)}, {"decision", decision}}.dump(),
                "application/json");
  }
}

// Slack alone is included; the other tools are added and skipped.
void store_inputs(httplib::Client& client) {
  ASSERT_TRUE(ok(client.Post("/api/add", R"({"name": "slack"})", "application/json")));
  ASSERT_TRUE(ok(client.Post("/api/statement?name=bank.csv", kStatement, "text/csv")));
  for (const char* tool : kMoreTools) {
    ASSERT_TRUE(ok(client.Post("/api/add", json{{"name", tool}}.dump(), "application/json")));
  }
  decide_more(client, "exclude");
}

Files report_files(const fs::path& data) {
  const std::string stamp = json::parse(read_file(data / "state.json"))["report"]["stamp"];
  Files files;
  for (const char* name : kReportFiles) files[name] = read_file(data / "reports" / stamp / name);
  return files;
}

// Both audits share this stamp, as two audits in one second do, whatever
// the machine's speed.
const char* const kStamp = "2024-06-30 12.00.00";

// Starts the program with every file it writes bounded to `limit` bytes,
// as on a disk that fills up: a longer write fails (the signal it would
// raise is ignored, so the write itself reports the failure).
std::unique_ptr<StartedProgram> start_bounded(const fs::path& dir, const fs::path& data, rlim_t limit) {
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit bounded = before;
  bounded.rlim_cur = limit;
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  // The fixtures are written at the first start, before the bound applies.
  testing::start_program(dir, dir / "unused")->kill();
  setrlimit(RLIMIT_FSIZE, &bounded);
  std::unique_ptr<StartedProgram> program = testing::start_program(dir, data, {}, {"--test-stamp", kStamp});
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  return program;
}

TEST(ReportFolder, AnAuditThatFailsInTheSameSecondLeavesTheEarlierOneWhole) {
  TempDir dir;

  // The two audits' files, from a run without the bound: the premise is that
  // the first fits under the bound and the second's brief does not.
  Files first;
  Files second;
  {
    const fs::path data = dir / "premise";
    std::unique_ptr<StartedProgram> program = testing::start_program(dir.path(), data);
    const testing::PageAddress address = testing::read_address(*program);
    ASSERT_NE(address.port, 0);
    std::unique_ptr<httplib::Client> client = testing::page_client(address);
    store_inputs(*client);
    ASSERT_TRUE(ok(client->Post("/api/report", "{}", "application/json")));
    first = report_files(data);
    decide_more(*client, "include");
    ASSERT_TRUE(ok(client->Post("/api/report", "{}", "application/json")));
    second = report_files(data);
  }
  std::size_t limit = read_file(dir / "premise" / "state.json").size();
  for (const auto& [name, content] : first) limit = std::max(limit, content.size());
  limit = std::max(limit, second["report.md"].size()) + 1;
  ASSERT_GT(second["brief-for-your-ai.md"].size(), limit) << "the second audit's brief must not fit";
  ASSERT_NE(second["report.md"], first["report.md"]);

  const fs::path data = dir / "data";
  std::unique_ptr<StartedProgram> program = start_bounded(dir.path(), data, limit);
  const testing::PageAddress address = testing::read_address(*program);
  ASSERT_NE(address.port, 0);
  std::unique_ptr<httplib::Client> client = testing::page_client(address);
  store_inputs(*client);

  ASSERT_TRUE(ok(client->Post("/api/report", "{}", "application/json")));
  decide_more(*client, "include");
  httplib::Result failed = client->Post("/api/report", "{}", "application/json");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500) << failed->body;

  // What the page shows and downloads: the first audit, every file of it.
  const json state = json::parse(client->Get("/api/state")->body);
  ASSERT_EQ(state["report"]["stamp"], kStamp);
  ASSERT_EQ(state["report"]["markdown"], first["report.md"]) << "the state names the first audit";
  for (const char* name : kReportFiles) {
    httplib::Result file = client->Get(std::string("/api/file?name=") + name);
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(file->status, 200) << name;
    EXPECT_EQ(file->body, first[name]) << name << " is not the first audit's";
  }
  EXPECT_EQ(names_in(data / "reports"), std::set<std::string>{kStamp})
      << "the failed audit left nothing beside the report";
  EXPECT_EQ(names_in(data / "reports" / kStamp),
            (std::set<std::string>{"applications-log.csv", "audit.json", "brief-for-your-ai.md", "report.md"}));
}

}  // namespace
}  // namespace trelm
