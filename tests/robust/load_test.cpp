// Many clients on loopback at once, each with tools of its own, sending
// thousands of requests of every kind that changes or reads the state:
// every reply must be a well-formed JSON reply, the final state must hold
// the last decision each client sent for each of its tools, and the
// program's memory must stay bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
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

constexpr int kClients = 16;
constexpr int kRounds = 3;
constexpr int kRequestsPerRound = 45;  // per client: 2,160 in all
constexpr int kToolsPerClient = 2;
// The requests are counted, not timed: the limit only stops a hang, so it is
// many times what a slow two-core machine needs.
constexpr auto kTimeLimit = std::chrono::seconds(900);
// Growth of the resident memory allowed over the first round, which fills
// the state, the allocator's caches and the sanitizer's quarantine.
constexpr long kFirstRoundGrowthKib = 96 * 1024;

std::string tool_of(int client, int k) { return "Load tool " + std::to_string(client) + "-" + std::to_string(k); }

struct ClientTally {
  int served = 0;
  std::vector<std::string> errors;
  std::map<std::string, std::string> last_decision;
};

// A reply the page could use: 200 and a JSON object of the kind the route gives.
std::string malformed(const httplib::Result& reply, const std::string& what) {
  if (!reply) return what + ": no reply (" + httplib::to_string(reply.error()) + ")";
  if (reply->status != 200) return what + ": status " + std::to_string(reply->status) + " " + reply->body;
  if (reply->get_header_value("Content-Type") != "application/json") return what + ": not JSON";
  json body = json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  if (!body.is_object() || !body.contains("tools") || !body["tools"].is_array() || !body.contains("statements")) {
    return what + ": not a state view: " + reply->body.substr(0, 200);
  }
  return "";
}

// One round of a client's requests; the tally goes on from round to round.
void run_client(const testing::PageAddress& address, int client_id, int round,
                std::chrono::steady_clock::time_point give_up, ClientTally& tally) {
  std::mt19937 random(7000u + static_cast<unsigned>(client_id * kRounds + round));
  std::unique_ptr<httplib::Client> client = testing::page_client(address);
  client->set_keep_alive(client_id % 2 == 0);  // half reuse their connection, half open one per request
  const char* const kDecisions[] = {"include", "exclude", "personal"};
  const std::string statement = "load-" + std::to_string(client_id) + ".csv";
  const std::string statement_text = "Date,Description,Amount\n2024-06-0" + std::to_string(1 + client_id % 9) +
                                     ",CLIENT " + std::to_string(client_id) + ",12.50\n";

  auto record = [&](const httplib::Result& reply, const std::string& what) {
    ++tally.served;
    std::string error = malformed(reply, what);
    if (!error.empty()) tally.errors.push_back(error);
    return error.empty();
  };

  const int goal = tally.served + kRequestsPerRound;
  for (int k = 0; round == 0 && k < kToolsPerClient; ++k) {
    if (record(client->Post("/api/add", json{{"name", tool_of(client_id, k)}}.dump(), "application/json"), "add")) {
      tally.last_decision[tool_of(client_id, k)] = "include";
    }
  }
  while (tally.served < goal && std::chrono::steady_clock::now() < give_up && tally.errors.size() < 10) {
    const unsigned roll = random() % 100;
    const std::string tool = tool_of(client_id, static_cast<int>(random() % kToolsPerClient));
    if (roll < 45) {
      const std::string decision = kDecisions[random() % 3];
      tally.last_decision[tool] = decision;
      record(client->Post("/api/decide", json{{"vendor", tool}, {"decision", decision}}.dump(), "application/json"),
             "decide");
    } else if (roll < 55) {
      tally.last_decision[tool] = "include";
      record(client->Post("/api/add", json{{"name", tool}}.dump(), "application/json"), "add");
    } else if (roll < 75) {
      record(client->Get("/api/state"), "state");
    } else if (roll < 85) {
      record(client->Post("/api/statement?name=" + statement, statement_text, "text/csv"), "statement");
    } else if (roll < 95) {
      record(client->Post("/api/statement/remove", json{{"name", statement}}.dump(), "application/json"),
             "statement removal");
    } else {
      record(client->Post("/api/scan", R"({"browsers": true, "apps": true})", "application/json"), "scan");
    }
  }
}

// One short round of every route, so that what the server allocates once
// (worker threads, the catalog's replies, SQLite) is there before the first reading.
void warm_up(const testing::PageAddress& address) {
  std::unique_ptr<httplib::Client> client = testing::page_client(address);
  for (int round = 0; round < 3; ++round) {
    client->Post("/api/scan", "{}", "application/json");
    client->Post("/api/decide", R"({"vendor": "Warm-up", "decision": "exclude"})", "application/json");
    client->Post("/api/statement?name=warm.csv", "Date,Description,Amount\n2024-06-01,WARM,1\n", "text/csv");
    client->Post("/api/statement/remove", R"({"name": "warm.csv"})", "application/json");
    client->Get("/api/state");
  }
}

TEST(ManyClients, EveryReplyIsWholeNoDecisionIsLostAndMemoryStaysBounded) {
  TempDir dir;
  const fs::path data = dir / "data";
  // A small quarantine for freed memory when the program runs under
  // AddressSanitizer, so that its resident size tells of what it keeps.
  std::unique_ptr<StartedProgram> program =
      testing::start_program(dir.path(), data, {"ASAN_OPTIONS=quarantine_size_mb=16"});
  const testing::PageAddress address = testing::read_address(*program);
  ASSERT_NE(address.port, 0);
  warm_up(address);
  const testing::Memory before = testing::memory_of(program->pid());
  ASSERT_GT(before.rss_kib, 0);

  const auto give_up = std::chrono::steady_clock::now() + kTimeLimit;
  std::vector<ClientTally> tallies(kClients);
  std::vector<testing::Memory> memory = {before};
  long view_kib = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c, round] { run_client(address, c, round, give_up, tallies[c]); });
    }
    for (std::thread& client : clients) client.join();
    memory.push_back(testing::memory_of(program->pid()));
    if (round == 0) {
      // What a request of the later rounds would keep if it leaked what it
      // answers: the state view, which holds every client's tools by now.
      httplib::Result view = testing::page_client(address)->Get("/api/state");
      ASSERT_TRUE(view);
      view_kib = static_cast<long>(view->body.size() / 1024);
    }
  }
  ASSERT_GT(view_kib, 0);

  int served = 0;
  int errors = 0;
  for (const ClientTally& tally : tallies) {
    served += tally.served;
    errors += static_cast<int>(tally.errors.size());
    for (const std::string& error : tally.errors) ADD_FAILURE() << error;
  }
  std::string rss;
  std::string hwm;
  for (const testing::Memory& reading : memory) {
    rss += (rss.empty() ? "" : " -> ") + std::to_string(reading.rss_kib);
    hwm += (hwm.empty() ? "" : " -> ") + std::to_string(reading.hwm_kib);
  }
  std::printf("[ figures  ] %d requests served by %d clients, %d errors; VmRSS %s KiB; VmHWM %s KiB; view %ld KiB\n",
              served, kClients, errors, rss.c_str(), hwm.c_str(), view_kib);
  EXPECT_EQ(served, kClients * kRounds * kRequestsPerRound);
  EXPECT_LT(memory[1].hwm_kib - memory[0].hwm_kib, kFirstRoundGrowthKib);
  // The later rounds only repeat the first, and by the last one the
  // allocator and the sanitizer have settled: a leak of one state view a
  // request would grow the memory over the last round by at least the view's
  // size for each of its requests, so the growth must stay under that.
  const long leak_kib = view_kib * kClients * kRequestsPerRound;
  EXPECT_LT(memory.back().hwm_kib - memory[kRounds - 1].hwm_kib, leak_kib)
      << "a leak of one " << view_kib << " KiB view a request would add " << leak_kib << " KiB";

  // The last decision each client sent for each of its tools, in the view and on disk.
  std::unique_ptr<httplib::Client> client = testing::page_client(address);
  httplib::Result reply = client->Get("/api/state");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200);
  std::map<std::string, std::string> shown;
  const json view = json::parse(reply->body);
  for (const json& tool : view["tools"]) shown[tool["vendor"]] = tool["decision"];
  const json stored = json::parse(read_file(data / "state.json"))["decisions"];
  for (int c = 0; c < kClients; ++c) {
    for (const auto& [tool, decision] : tallies[c].last_decision) {
      EXPECT_EQ(shown[tool], decision) << tool;
      EXPECT_EQ(stored.value(tool, ""), decision) << tool;
    }
  }
}

}  // namespace
}  // namespace trelm
