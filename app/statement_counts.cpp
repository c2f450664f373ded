#include "app/statement_counts.hpp"

#include <utility>

namespace trelm {

bool StatementCounts::stamp_of(const std::filesystem::path& path, Stamp& stamp) {
  std::error_code error;
  stamp.size = std::filesystem::file_size(path, error);
  if (error) return false;
  stamp.time = std::filesystem::last_write_time(path, error);
  return !error;
}

StatementReading StatementCounts::reading_of(const std::string& name, const std::filesystem::path& path) {
  // The stamp is taken before the file is read: a change made while it is
  // read then shows as a new stamp on the next call.
  Stamp stamp;
  const bool stamped = stamp_of(path, stamp);
  if (stamped) {
    auto kept = entries_.find(name);
    if (kept != entries_.end() && kept->second.stamp == stamp) return kept->second.reading;
  }
  StatementReading reading = read_statement(path);
  if (stamped) entries_.insert_or_assign(name, Entry{stamp, reading});
  return reading;
}

void StatementCounts::keep(const std::string& name, const std::filesystem::path& path, StatementReading reading) {
  Stamp stamp;
  if (stamp_of(path, stamp)) {
    entries_.insert_or_assign(name, Entry{stamp, std::move(reading)});
  } else {
    entries_.erase(name);
  }
}

void StatementCounts::drop(const std::string& name) { entries_.erase(name); }

void StatementCounts::keep_only(const std::set<std::string>& names) {
  std::erase_if(entries_, [&names](const auto& entry) { return !names.contains(entry.first); });
}

void StatementCounts::clear() { entries_.clear(); }

}  // namespace trelm
