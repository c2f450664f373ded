#include "common/stop_cleanup.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

#ifndef _WIN32

// Folders shaped like the reader's private copies, each holding a database
// and its -wal file.
std::vector<fs::path> make_folders(const fs::path& dir, const std::string& prefix, int count) {
  std::vector<fs::path> folders;
  for (int i = 0; i < count; ++i) {
    const fs::path folder = dir / (prefix + std::to_string(i));
    testing::write_file(folder / "history.sqlite", "a copy of someone's history");
    testing::write_file(folder / "history.sqlite-wal", "its latest pages");
    folders.push_back(folder);
  }
  return folders;
}

std::unique_ptr<InUseFolder> in_use(const fs::path& folder) {
  return std::make_unique<InUseFolder>(
      folder, std::initializer_list<const char*>{"history.sqlite", "history.sqlite-wal", "history.sqlite-journal"});
}

// Run in a child process that the stop signal ends: registers `first` from
// several threads at once, releases the first `released` of them, registers
// `later` in the places they left, and is stopped.
[[noreturn]] void register_and_stop(const std::vector<fs::path>& first, std::size_t released,
                                    const std::vector<fs::path>& later, int signal_number) {
  remove_in_use_folders_on_stop();
  constexpr std::size_t kThreads = 8;
  std::vector<std::unique_ptr<InUseFolder>> held(first.size());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < first.size(); i += kThreads) held[i] = in_use(first[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < released; ++i) held[i].reset();
  for (const fs::path& folder : later) held.push_back(in_use(folder));
  std::raise(signal_number);
  std::abort();  // the handler ends the process as the signal would
}

// However many copies are in use at once (scans side by side each hold
// one), a stop removes every one of them, and only those still in use.
TEST(StopCleanup, AStopRemovesEveryFolderStillInUseHoweverMany) {
  // The child is forked as it stands, so that it registers the folders this
  // test made; this process runs no other thread.
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    int first;
    std::size_t released;
    int later;
  };
  const Case cases[] = {
      {1, 0, 0},
      {40, 0, 0},
      {40, 25, 10},  // taken again by later copies
      {3, 3, 0},     // all released: nothing is in use
  };
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const Case& c : cases) {
      TempDir dir;
      const std::vector<fs::path> first = make_folders(dir.path(), "first-", c.first);
      const std::vector<fs::path> later = make_folders(dir.path(), "later-", c.later);
      EXPECT_EXIT(register_and_stop(first, c.released, later, signal_number), ::testing::KilledBySignal(signal_number),
                  "");
      const std::string label = std::to_string(c.first) + " in use, " + std::to_string(c.released) + " released, " +
                                std::to_string(c.later) + " later, signal " + std::to_string(signal_number);
      for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(fs::exists(first[i]), i < c.released) << first[i] << ": " << label;
        if (i < c.released) {
          EXPECT_TRUE(fs::exists(first[i] / "history.sqlite-wal")) << first[i] << ": " << label;
        }
      }
      for (const fs::path& folder : later) EXPECT_FALSE(fs::exists(folder)) << folder << ": " << label;
    }
  }
}

#endif

}  // namespace
}  // namespace trelm
