#include "common/stop_cleanup.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A folder made and filled by a thread of its own, as a scan's copy is.
constexpr std::initializer_list<const char*> kCopyFiles = {"history.sqlite", "history.sqlite-journal"};

// Run in a child process that the stop signal ends: a thread makes its
// folder and fills it; when the stop begins it goes on writing for a moment
// (a copy in flight), notes whether it could still take a place for a new
// folder, removes its folder and lets it go. The main thread, meanwhile,
// holds a folder of its own that it never lets go, as a scan's thread does
// when the signal lands on it.
[[noreturn]] void fill_while_stopping(const fs::path& dir, int signal_number) {
  remove_in_use_folders_on_stop();
  std::atomic<bool> filling{false};
  std::thread copier([&] {
    InUseFolder place(kCopyFiles);
    if (!place.may_make()) std::abort();
    const fs::path folder = dir / "copy";
    fs::create_directory(folder);
    place.hold(folder);
    testing::write_file(folder / "history.sqlite", "the first pieces");
    filling = true;
    while (!stop_has_begun()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The stop may already have removed the folder under it, as it may a
    // real copy's: the write then fails, and the thread goes on to let go.
    std::ofstream(folder / "history.sqlite-journal") << "written after the stop began";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    InUseFolder later(kCopyFiles);
    testing::write_file(dir / "later.txt", later.may_make() ? "may make" : "refused");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
  InUseFolder held(kCopyFiles);
  fs::create_directory(dir / "held");
  held.hold(dir / "held");
  testing::write_file(dir / "held" / "history.sqlite", "never let go");
  while (!filling) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::raise(signal_number);
  std::abort();
}

// The stop waits for the threads that make and fill folders, and nothing is
// made once it began; a folder whose thread never lets go (the one the stop
// runs on) goes when the wait is over.
TEST(StopCleanup, AStopWaitsForTheFoldersThreadsAreFilling) {
  GTEST_FLAG_SET(death_test_style, "fast");
  TempDir dir;
  EXPECT_EXIT(fill_while_stopping(dir.path(), SIGINT), ::testing::KilledBySignal(SIGINT), "");
  EXPECT_FALSE(fs::exists(dir / "copy"));
  EXPECT_FALSE(fs::exists(dir / "held"));
  EXPECT_EQ(testing::read_file(dir / "later.txt"), "refused");
}

#endif

}  // namespace
}  // namespace trelm
