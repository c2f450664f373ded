/*
 * Keeps each statement's reading by file name, stamped with the file's size and write time and
 * numbered by a rising generation, under a mutex that is never held while a file is read. count
 * stamps the files first, drops under the lock those whose kept stamp still matches, reads the
 * rest unlocked, then stores each result only if the entry's generation is still the one it saw.
 * So a keep or drop made during the read wins over a stale result. reading_of falls back to
 * reading when nothing is kept, and keep_only prunes names no longer listed.
 */
#include "app/statement_counts.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace trelm {

StatementCounts::StatementCounts() : reader_([](const std::filesystem::path& path) { return read_statement(path); }) {}

StatementCounts::StatementCounts(StatementCounts&& other) noexcept
    : reader_(std::move(other.reader_)),
      entries_(std::move(other.entries_)),
      next_generation_(other.next_generation_) {}

// Moving next_generation_ along with entries_ keeps later generations above every one already
// held.
StatementCounts& StatementCounts::operator=(StatementCounts&& other) noexcept {
  reader_ = std::move(other.reader_);
  entries_ = std::move(other.entries_);
  next_generation_ = other.next_generation_;
  return *this;
}

void StatementCounts::read_with(Reader reader) {
  std::lock_guard<std::mutex> lock(mutex_);
  reader_ = std::move(reader);
}

// A failed size read returns false before the time is asked for.
bool StatementCounts::stamp_of(const std::filesystem::path& path, Stamp& stamp) {
  std::error_code error;
  stamp.size = std::filesystem::file_size(path, error);
  if (error) return false;
  stamp.time = std::filesystem::last_write_time(path, error);
  return !error;
}

// Every put takes a fresh generation: first 1, then 2, so any replacement of an entry changes its
// number.
void StatementCounts::put(const std::string& name, const Stamp& stamp, StatementReading reading) {
  entries_.insert_or_assign(name, Entry{stamp, std::move(reading), next_generation_++});
}

void StatementCounts::count(const StatementFiles& files) {
  // The stamp is taken before the file is read: a change made while it is
  // read then shows as a new stamp on the next count.
  struct Due {
    const StatementFile* file = nullptr;
    Stamp stamp;
    bool stamped = false;
    std::uint64_t generation = 0;  // of the entry it replaces; 0 for none
  };
  std::vector<Due> due;
  for (const StatementFile& file : files) {
    Due next;
    next.file = &file;
    next.stamped = stamp_of(file.path, next.stamp);
    due.push_back(next);
  }
  Reader reader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copied under the lock and called outside it, so read_with cannot swap the reader mid-read.
    reader = reader_;
    // A matching stamp leaves the file out; a changed or missing stamp records the old entry's
    // generation to check after reading.
    std::erase_if(due, [this](Due& file) {
      auto kept = entries_.find(file.file->name);
      if (kept == entries_.end()) return false;
      if (file.stamped && kept->second.stamp == file.stamp) return true;
      file.generation = kept->second.generation;
      return false;
    });
  }
  for (const Due& file : due) {
    std::optional<StatementReading> reading;
    try {
      reading = reader(file.file->path);
    } catch (const std::exception&) {
      // Left to the view, which reads the file again and fails as this did.
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto kept = entries_.find(file.file->name);
    // Say the entry was 3 and an upload's keep made it 5 during the read: 5 != 3, so this stale
    // reading is dropped. A drop meanwhile reads as 0 and is skipped likewise.
    if ((kept == entries_.end() ? 0 : kept->second.generation) != file.generation) continue;
    // An unstamped or unreadable file loses its entry, so the view reads it again.
    if (reading && file.stamped) {
      put(file.file->name, file.stamp, std::move(*reading));
    } else if (kept != entries_.end()) {
      entries_.erase(kept);
    }
  }
}

StatementReading StatementCounts::reading_of(const StatementFile& file) {
  Reader reader;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto kept = entries_.find(file.name);
    if (kept != entries_.end()) return kept->second.reading;
    reader = reader_;
  }
  Stamp stamp;
  const bool stamped = stamp_of(file.path, stamp);
  StatementReading reading = reader(file.path);
  // A reading of a file that cannot be stamped is returned but not kept.
  if (stamped) {
    std::lock_guard<std::mutex> lock(mutex_);
    put(file.name, stamp, reading);
  }
  return reading;
}

void StatementCounts::keep(const std::string& name, const std::filesystem::path& path, StatementReading reading) {
  Stamp stamp;
  const bool stamped = stamp_of(path, stamp);
  std::lock_guard<std::mutex> lock(mutex_);
  if (stamped) {
    put(name, stamp, std::move(reading));
  } else {
    entries_.erase(name);
  }
}

void StatementCounts::drop(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.erase(name);
}

void StatementCounts::keep_only(const std::set<std::string>& names) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [&names](const auto& entry) { return !names.contains(entry.first); });
}

void StatementCounts::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace trelm
