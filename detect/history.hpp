// Browser history reader: reads the visits after a start time of a Chrome-
// family or Firefox history file (detect/history_files.hpp finds them) from
// a private temporary copy, either as a list or handed row by
// row to a sink, so that a heavy profile need not be held whole. Only each
// visit's time, duration and host leave this reader. A file is a stranger's
// input: only its stored tables are read, never a view or a virtual table in
// their place nor a table with a computed column, nothing of its schema runs as trusted, and each read has a
// deadline, which the copy counts against too. Keeps nothing between calls;
// safe to call from several threads at once.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace trelm {

struct Visit {
  double time = 0;      // seconds since 1970-01-01 UTC
  double duration = 0;  // seconds, 0 to 3600; always 0 for Firefox
  std::string host;     // lower case, never empty
};

struct HistoryRead {
  std::vector<Visit> visits;
  std::string error;   // empty on success; a failed read has no visits
  std::string reason;  // the error in plain words for the person (detect/unread_reasons.hpp)
};

// The statement read_history runs on a Chrome-family History: each visit's
// URL, time and duration after ?1, in microseconds since 1601-01-01 UTC.
// Public so that the benchmarks time exactly what the reader runs.
inline constexpr char kChromeVisitsStatement[] =
    "SELECT u.url, v.visit_time, v.visit_duration FROM visits v JOIN urls u ON u.id = v.url WHERE v.visit_time > ?1";

// How long the scan lets the read of one history file take.
inline constexpr int kHistoryReadSeconds = 60;

// When a read gives up. The copy asks `time_is_up` before its first byte and
// after each MiB, and SQLite every thousand steps of its work, also in the
// middle of a row; the read ends with an error at the first yes, so a file
// shaped to keep the copy or SQLite busy cannot hold a scan. `seconds` is
// what the error names. An empty `time_is_up` never says yes. It must not
// throw. A stop of the program (common/stop_cleanup.hpp) ends the read the
// same way.
struct ReadDeadline {
  int seconds = 0;
  std::function<bool()> time_is_up;

  // `seconds` from now on the steady clock.
  static ReadDeadline after(int seconds);
};

// The visits strictly after `since` (seconds since 1970 UTC), in time order
// when the file has an index on the visit times, as SQLite then walks it.
// Only visits stored with a whole-number time count: SQLite orders text above
// every number, so a text time would pass the bound and read as 0.
HistoryRead read_history(const std::filesystem::path& file, double since,
                         const ReadDeadline& deadline = ReadDeadline::after(kHistoryReadSeconds));

// Receives the visits of one history file, one call per visit, as the rows
// are read.
class VisitSink {
 public:
  // `host` is lower case, never empty, and valid during the call only.
  virtual void visit(double time, double duration, std::string_view host) = 0;

 protected:
  ~VisitSink() = default;
};

struct HistoryPass {
  // Empty on success. A failed read gave the sink nothing, except one that
  // ran out of time or was stopped: the visits it gave before stand, as when
  // SQLite stops on a damaged page.
  std::string error;
  // The error in plain words for the person (detect/unread_reasons.hpp).
  std::string reason;
  // True when the rows may have come in another order than time order: the
  // reader had SQLite scan the visits table (Chrome's, in id order) or an
  // index that covers the statement (Firefox's, by place) instead of walking
  // the time index, which is faster when most visits are in the window. The
  // rows are the same; only their order may differ.
  bool table_order = false;
};

// The same visits as read_history, given to `sink` as each row is read.
HistoryPass read_history(const std::filesystem::path& file, double since, VisitSink& sink,
                         const ReadDeadline& deadline = ReadDeadline::after(kHistoryReadSeconds));

// The private copies are made in folders named this prefix, the id of the
// process that reads, "-" and random digits, in the temporary folder.
inline constexpr std::string_view kCopyFolderPrefix = "trelm-detect-";

}  // namespace trelm
