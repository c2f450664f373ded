// What the program keeps of its memory after large reports, through the
// built program as a person's session leaves it: each report on a
// connection of its own, as the page's clicks come, so that each may be
// served by another worker thread. The C library's allocator would keep
// what each worker freed in a pool of that worker's; the program limits
// the pools and gives the free pages back after such a route
// (common/free_memory.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "detect/catalog.hpp"
#include "tests/robust/served_program.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The pools are glibc's, and a sanitizer puts an allocator of its own in
// their place: scripts/test runs this test again on a build without one.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kGlibcAllocator = true;
#else
constexpr bool kGlibcAllocator = false;
#endif

// Large enough that the allocator's pools would show: what a report holds
// grows with the statements' distinct descriptions more than with their size.
constexpr std::size_t kStatementBytes = 8u << 20;
constexpr int kStatements = 2;
constexpr int kShops = 100000;
constexpr int kReports = 6;
// How far the last reading may stand above the first: a quarter of it, or
// this much, whichever is more.
constexpr long kSlackKib = 16 * 1024;

// A card statement of about `bytes`: the first rows a charge of each
// vendor, the rest among many shops, over the first months of 2024.
std::string statement(std::size_t bytes, const std::vector<std::string>& vendors, unsigned seed) {
  std::vector<std::string> texts;
  for (const std::string& vendor : vendors) {
    std::string upper = vendor;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    texts.push_back(upper + " SUBSCRIPTION");
  }
  const char* const towns[] = {"SPRINGFIELD", "RIVERSIDE", "FAIRVIEW", "GREENVILLE", "MADISON", "CLINTON"};
  for (int shop = 0; shop < kShops; ++shop) {
    texts.push_back("SHOP " + std::to_string(100000 + shop) + " " + towns[shop % 6] + " USA");
  }
  std::minstd_rand random(seed);
  std::string text = "Date,Description,Amount,Currency\n";
  text.reserve(bytes + 256);
  for (std::size_t row = 0; text.size() < bytes; ++row) {
    const std::string& description = row < vendors.size() ? texts[row] : texts[random() % texts.size()];
    char line[256];
    const unsigned month = 1 + random() % 5, day = 1 + random() % 28, dollars = random() % 400, cents = random() % 100;
    const int length = std::snprintf(line, sizeof line, "2024-%02u-%02u,%s,%u.%02u,USD\n", month, day,
                                     description.c_str(), dollars, cents);
    text.append(line, static_cast<std::size_t>(length));
  }
  return text;
}

TEST(KeptMemory, ReportsInARowKeepAboutWhatTheFirstKept) {
  if (!kGlibcAllocator) GTEST_SKIP() << "the program does not allocate through glibc's pools in this build";
  testing::TempDir dir;
  const fs::path data = dir / "data";
  std::vector<std::string> vendors;
  const json catalog = json::parse(catalog_json);
  for (const json& vendor : catalog["vendors"]) vendors.push_back(vendor["vendor"]);
  for (int file = 0; file < kStatements; ++file) {
    testing::write_file(data / "statements" / ("card-" + std::to_string(file) + ".csv"),
                        statement(kStatementBytes, vendors, 7u + static_cast<unsigned>(file)));
  }
  std::unique_ptr<testing::StartedProgram> program = testing::start_program(dir.path(), data);
  const testing::PageAddress address = testing::read_address(*program);
  ASSERT_NE(address.port, 0);
  {
    std::unique_ptr<httplib::Client> client = testing::page_client(address);
    for (const std::string& vendor : vendors) {
      httplib::Result added = client->Post("/api/add", json({{"name", vendor}}).dump(), "application/json");
      ASSERT_TRUE(added && added->status == 200) << vendor;
    }
  }

  std::vector<long> resident;
  for (int report = 0; report < kReports; ++report) {
    std::unique_ptr<httplib::Client> client = testing::page_client(address);
    client->set_keep_alive(true);
    client->set_read_timeout(300);
    httplib::Result made = client->Post("/api/report", "{}", "application/json");
    ASSERT_TRUE(made) << "report " << report + 1;
    ASSERT_EQ(made->status, 200) << made->body.substr(0, 200);
    // The connection's worker gives the memory back after the reply and
    // before it reads the next request on that connection: once this one is
    // answered, it is done.
    httplib::Result after = client->Get("/api/state");
    ASSERT_TRUE(after && after->status == 200);
    resident.push_back(testing::memory_of(program->pid()).rss_kib);
  }
  std::string figures;
  for (long kib : resident) figures += " " + std::to_string(kib / 1024);
  std::printf("[ figures  ] VmRSS after each report (MiB):%s\n", figures.c_str());
  const long first = resident.front();
  EXPECT_LE(resident.back(), std::max(first + first / 4, first + kSlackKib)) << figures;
}

}  // namespace
}  // namespace trelm
