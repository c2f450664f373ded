// The program killed with SIGKILL at random moments while it stores
// decisions, statements, scans and reports, again and again on one data
// folder, and started anew after every kill. Every loop stores the same
// tools, statement and scan, so every report it makes is the same; after
// each kill the folder must hold only whole files: state.json and
// detected.json parse, each report file present is exactly that report's,
// the last report named in state.json is all there, the statement is whole,
// and no decision the program confirmed is lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "tests/robust/served_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::read_file;
using testing::StartedProgram;
using testing::TempDir;

constexpr int kLanes = 6;          // data folders killed side by side
constexpr int kKillsPerLane = 37;  // 222 kills in all
constexpr int kLongestLifeMs = 400;
// Every lane makes all its kills; the limit only stops a hung lane, so it
// is many times what a slow two-core machine needs.
constexpr auto kLaneTimeLimit = std::chrono::seconds(900);

const char* const kStatement =
    "Date,Description,Amount,Currency\r\n"
    "2024-04-02,SLACK TECHNOLOGIES,80.00,USD\r\n"
    "2024-05-02,SLACK TECHNOLOGIES,80.00,USD\r\n"
    "2024-06-02,SLACK TECHNOLOGIES,96.00,USD\r\n";
const char* const kReportFiles[] = {"report.md", "brief-for-your-ai.md", "applications-log.csv", "audit.json"};

// Tool names no scan finds and nobody adds: their decisions are stored in
// state.json but change no report.
std::string spare_tool(int k) { return "Spare tool " + std::to_string(k); }
constexpr int kSpareTools = 6;

bool ok(const httplib::Result& reply) { return reply && reply->status == 200; }

// One round of everything the person stores; false as soon as a reply fails.
bool store_round(httplib::Client& client, int* answered = nullptr) {
  auto counted = [answered](const httplib::Result& reply) {
    if (ok(reply) && answered != nullptr) ++*answered;
    return ok(reply);
  };
  return counted(client.Post("/api/add", R"({"name": "slack"})", "application/json")) &&
         counted(client.Post("/api/statement?name=bank.csv", kStatement, "text/csv")) &&
         counted(client.Post("/api/scan", R"({"browsers": true, "apps": true})", "application/json")) &&
         counted(client.Post("/api/report", "{}", "application/json"));
}

struct Baseline {
  std::string detected;                      // detected.json
  std::map<std::string, std::string> files;  // the report's four files
  std::string markdown;
};

// What the decision client sent and what the program confirmed, per spare tool.
struct DecisionLog {
  std::map<std::string, std::string> confirmed;  // last decision answered with 200
  std::map<std::string, std::string> pending;    // sent after the last confirmed one, unanswered
};

std::optional<json> parsed(const std::string& text) {
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The folder after a kill; every problem found is appended to `problems`.
// `known` carries each spare tool's stored decision from kill to kill.
void check_folder(const fs::path& data, const Baseline& baseline, const DecisionLog& log,
                  std::map<std::string, std::string>& known, int kill, std::vector<std::string>& problems) {
  auto problem = [&](const std::string& text) {
    problems.push_back("after kill " + std::to_string(kill) + ": " + text);
  };

  std::optional<json> state = parsed(read_file(data / "state.json"));
  if (!state || !state->is_object()) return problem("state.json does not parse: " + read_file(data / "state.json"));
  if (read_file(data / "detected.json") != baseline.detected) problem("detected.json is not the scan's document");
  if (state->value("added", json()) != json::array({"Slack"}))
    problem("added is " + state->value("added", json()).dump());
  if (state->value("scanned", false) != true) problem("scanned is lost");
  json decisions = state->value("decisions", json::object());
  if (!decisions.is_object()) return problem("decisions is " + decisions.dump());
  if (decisions.value("Slack", "") != "include") problem("the decision for Slack is lost");

  for (int k = 0; k < kSpareTools; ++k) {
    const std::string tool = spare_tool(k);
    const std::string stored = decisions.value(tool, "");
    std::set<std::string> allowed;
    auto confirmed = log.confirmed.find(tool);
    allowed.insert(confirmed != log.confirmed.end() ? confirmed->second : known[tool]);
    auto pending = log.pending.find(tool);
    if (pending != log.pending.end()) allowed.insert(pending->second);
    if (allowed.count(stored) == 0) problem(tool + " holds \"" + stored + "\", not a decision it was last sent");
    known[tool] = stored;
  }

  const json report = state->value("report", json());
  if (!report.is_object() || report.value("markdown", "") != baseline.markdown) {
    problem("the report descriptor is not the report made");
  } else {
    const fs::path last = data / "reports" / report.value("stamp", "");
    for (const char* name : kReportFiles) {
      if (!fs::exists(last / name)) problem(std::string("the last report lacks ") + name);
    }
  }

  std::error_code error;
  for (const fs::directory_entry& folder : fs::directory_iterator(data / "reports", error)) {
    // A report being written when the kill came: never named, removed at the next start.
    if (folder.path().extension() == ".tmp") continue;
    for (const fs::directory_entry& file : fs::directory_iterator(folder.path(), error)) {
      const std::string name = file.path().filename().string();
      auto expected = baseline.files.find(name);
      if (expected != baseline.files.end()) {
        if (read_file(file.path()) != expected->second) problem(file.path().string() + " is not whole");
        if (name == "audit.json" && !parsed(read_file(file.path()))) problem(file.path().string() + " does not parse");
      } else if (!(name.size() > 4 && name.ends_with(".tmp") &&
                   baseline.files.count(name.substr(0, name.size() - 4)))) {
        problem("unexpected " + file.path().string());
      }
    }
  }

  std::vector<std::string> statements;
  for (const fs::directory_entry& file : fs::directory_iterator(data / "statements", error)) {
    statements.push_back(file.path().filename().string());
    if (read_file(file.path()) != kStatement) problem(file.path().string() + " is half written");
  }
  if (statements != std::vector<std::string>{"bank.csv"}) problem("the statements folder is not {bank.csv}");
}

int temporary_files(const fs::path& data) {
  int count = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(data, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".tmp" || it->path().filename().string().starts_with(".incoming-")) ++count;
  }
  return count;
}

// The state view right after a restart: the program found its files again,
// and removed what the kill cut short.
void check_restart(httplib::Client& client, const fs::path& data, const Baseline& baseline, int kill,
                   std::vector<std::string>& problems) {
  if (temporary_files(data) != 0) {
    problems.push_back("after kill " + std::to_string(kill) + ": the restarted program left unfinished writes");
  }
  httplib::Result reply = client.Get("/api/state");
  std::optional<json> view = reply && reply->status == 200 ? parsed(reply->body) : std::nullopt;
  if (!view || !view->is_object()) {
    problems.push_back("after kill " + std::to_string(kill) + ": the restarted program gives no state view");
    return;
  }
  const json& report = (*view)["report"];
  if (!report.is_object() || report.value("markdown", "") != baseline.markdown || (*view)["scanned"] != true ||
      (*view)["statements"] !=
          json::parse(R"([{"charges": 3, "currencies": ["USD"], "name": "bank.csv", "rows": 3}])")) {
    view->erase("catalog");
    problems.push_back("after kill " + std::to_string(kill) + ": the restarted state view is " + view->dump());
  }
}

struct LaneResult {
  int kills = 0;
  int answered = 0;    // requests answered with 200 before the kills
  int unfinished = 0;  // temporary files found after a kill: writes cut short
  std::vector<std::string> problems;
};

LaneResult run_lane(const fs::path& fixtures, const fs::path& data, const Baseline& baseline, unsigned seed) {
  LaneResult result;
  std::mt19937 random(seed);
  std::map<std::string, std::string> known;
  const auto give_up = std::chrono::steady_clock::now() + kLaneTimeLimit;
  for (int kill = 0; kill < kKillsPerLane && std::chrono::steady_clock::now() < give_up; ++kill) {
    std::unique_ptr<StartedProgram> program = testing::start_program(fixtures, data);
    const testing::PageAddress address = testing::read_address(*program);
    if (address.port == 0) {
      result.problems.push_back("after kill " + std::to_string(kill) + ": the program printed no address");
      break;
    }
    std::unique_ptr<httplib::Client> checker = testing::page_client(address);
    check_restart(*checker, data, baseline, kill, result.problems);

    std::atomic<bool> stop{false};
    DecisionLog log;
    int decided = 0;
    int stored = 0;
    std::thread decider([&, decision_seed = random()] {
      std::mt19937 pick(decision_seed);
      const char* const kDecisions[] = {"include", "exclude", "personal"};
      std::unique_ptr<httplib::Client> client = testing::page_client(address);
      while (!stop) {
        const std::string tool = spare_tool(static_cast<int>(pick() % kSpareTools));
        const std::string decision = kDecisions[pick() % 3];
        log.pending[tool] = decision;
        if (!ok(client->Post("/api/decide", json{{"vendor", tool}, {"decision", decision}}.dump(),
                             "application/json"))) {
          break;
        }
        log.confirmed[tool] = decision;
        log.pending.erase(tool);
        ++decided;
      }
    });
    std::thread writer([&] {
      std::unique_ptr<httplib::Client> client = testing::page_client(address);
      while (!stop && store_round(*client, &stored)) {
      }
    });

    std::this_thread::sleep_for(std::chrono::milliseconds(random() % kLongestLifeMs));
    program->kill();
    stop = true;
    decider.join();
    writer.join();
    ++result.kills;
    result.answered += decided + stored;
    result.unfinished += temporary_files(data);
    check_folder(data, baseline, log, known, kill, result.problems);
    if (result.problems.size() > 20) break;
  }
  return result;
}

TEST(KilledWhileWriting, EveryFileStaysWholeAndNoConfirmedDecisionIsLost) {
  TempDir dir;
  const fs::path seed = dir / "seed";

  // The one report that every loop makes, from a first run that is not killed.
  Baseline baseline;
  {
    std::unique_ptr<StartedProgram> program = testing::start_program(dir.path(), seed);
    const testing::PageAddress address = testing::read_address(*program);
    ASSERT_NE(address.port, 0);
    std::unique_ptr<httplib::Client> client = testing::page_client(address);
    ASSERT_TRUE(store_round(*client));
    json descriptor = json::parse(read_file(seed / "state.json"))["report"];
    baseline.markdown = descriptor["markdown"];
    baseline.detected = read_file(seed / "detected.json");
    for (const char* name : kReportFiles) {
      baseline.files[name] = read_file(seed / "reports" / descriptor["stamp"].get<std::string>() / name);
    }
    // The premise of the checks: the same stored inputs make the same report.
    ASSERT_TRUE(store_round(*client));
    descriptor = json::parse(read_file(seed / "state.json"))["report"];
    ASSERT_EQ(descriptor["markdown"], baseline.markdown);
    ASSERT_EQ(read_file(seed / "detected.json"), baseline.detected);
    for (const char* name : kReportFiles) {
      ASSERT_EQ(read_file(seed / "reports" / descriptor["stamp"].get<std::string>() / name), baseline.files[name])
          << name;
    }
    ASSERT_FALSE(baseline.files["audit.json"].empty());
  }

  std::vector<LaneResult> results(kLanes);
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < kLanes; ++lane) {
    const fs::path data = dir / ("lane" + std::to_string(lane));
    fs::copy(seed, data, fs::copy_options::recursive);
    lanes.emplace_back([&, lane, data] {
      try {
        results[lane] = run_lane(dir.path(), data, baseline, 1000u + lane);
      } catch (const std::exception& error) {
        results[lane].problems.push_back(std::string("the lane stopped: ") + error.what());
      }
    });
  }
  for (std::thread& lane : lanes) lane.join();

  int kills = 0;
  int answered = 0;
  int unfinished = 0;
  for (const LaneResult& result : results) {
    kills += result.kills;
    answered += result.answered;
    unfinished += result.unfinished;
    for (const std::string& problem : result.problems) ADD_FAILURE() << problem;
  }
  std::printf(
      "[ figures  ] %d kills survived; %d requests answered between them; %d temporary files seen after kills\n", kills,
      answered, unfinished);
  EXPECT_EQ(kills, kLanes * kKillsPerLane) << "a lane stopped before all its kills";
}

}  // namespace
}  // namespace trelm
