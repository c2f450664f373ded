// What each stored statement gives (its rows, its charges, and why it gives
// none), kept so that the state view reads a statement once after it is
// written rather than on every request: a statement may be tens of
// megabytes, and every route replies with the state view. An entry stands
// for the file as it was read, by its name, size and modification time; a
// file that differs in either is read again. Lives in AppData and is used
// under app.mutex like the rest of it; nothing here locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "discover/statement_charges.hpp"

namespace trelm {

class StatementCounts {
 public:
  // The reading of the stored statement at `path`, named `name` in its
  // folder: the kept one while the file is unchanged, else read now (and
  // kept). Throws what read_statement throws, keeping nothing.
  StatementReading reading_of(const std::string& name, const std::filesystem::path& path);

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
  };

  // False when the file's size or time cannot be read (a folder, a file
  // gone): such a file is read on every call, and fails as reading it fails.
  static bool stamp_of(const std::filesystem::path& path, Stamp& stamp);

  std::map<std::string, Entry> entries_;
};

}  // namespace trelm
