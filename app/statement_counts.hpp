// What each stored statement gives (its rows, its charges, its currencies,
// and why it gives none), kept so that the state view reads a statement once
// after it is written rather than on every request: a statement may be tens
// of megabytes, and every route replies with the state view. An entry stands
// for the file as it was read, by its name, size and modification time.
//
// A statement is read outside app.mutex: each request that needs the view
// first counts the stored files whose kept reading is not of the file as it
// is now (count), and the view, built under the lock, takes what is kept.
// So a slow statement delays only the request that reads it, and a route
// that changes the state reads no statement whose reading is kept.
//
// Has a lock of its own, held only to look at or change the entries, never
// while a file is read: safe from any thread, with or without app.mutex.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "app/statement_files.hpp"
#include "discover/statement_charges.hpp"

namespace trelm {

class StatementCounts {
 public:
  using Reader = std::function<StatementReading(const std::filesystem::path& path)>;

  // Reads with read_statement.
  StatementCounts();
  // Moved as part of an AppData that no other thread uses (one a test builds).
  StatementCounts(StatementCounts&& other) noexcept;
  StatementCounts& operator=(StatementCounts&& other) noexcept;

  // Reads with `reader` instead: for tests, which count the readings and
  // look at what is held while one is made.
  void read_with(Reader reader);

  // Reads each of `files` whose kept reading is not of the file as it is
  // now, and keeps what it reads, unless the entry changed meanwhile (an
  // upload kept its own reading, or the file was dropped). A file that
  // cannot be read loses its entry, so the view fails as reading it fails.
  void count(const StatementFiles& files);

  // The reading kept for `file`'s name, even when the file has changed since
  // (the next count reads it again); when none is kept, one made now, and
  // kept. Throws what reading throws, keeping nothing.
  StatementReading reading_of(const StatementFile& file);

  // Keeps a reading just made of the file now at `path` (an upload's read-back).
  void keep(const std::string& name, const std::filesystem::path& path, StatementReading reading);

  void drop(const std::string& name);
  // Drops every entry whose name is not among `names` (the files now stored).
  void keep_only(const std::set<std::string>& names);
  void clear();

 private:
  struct Stamp {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type time;
    bool operator==(const Stamp&) const = default;
  };
  struct Entry {
    Stamp stamp;
    StatementReading reading;
    std::uint64_t generation = 0;  // which keeping made it
  };

  // False when the file's size or time cannot be read (a folder, a file
  // gone): such a file is read on every count, and fails as reading it fails.
  static bool stamp_of(const std::filesystem::path& path, Stamp& stamp);

  // Under mutex_: keeps `reading` as a new entry for `name`.
  void put(const std::string& name, const Stamp& stamp, StatementReading reading);

  Reader reader_;
  std::mutex mutex_;  // over entries_ and next_generation_
  std::map<std::string, Entry> entries_;
  std::uint64_t next_generation_ = 1;
};

}  // namespace trelm
