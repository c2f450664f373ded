#include "detect/history.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "common/process_alive.hpp"
#include "common/stop_cleanup.hpp"
#include "common/utf8_path.hpp"
#include "detect/history_copy.hpp"
#include "detect/unread_reasons.hpp"
#include "detect/url_host.hpp"

namespace fs = std::filesystem;

namespace trelm {
namespace {

struct Layout {
  const char* statement;
  double offset;            // seconds from the start of the file's clock to 1970-01-01 UTC
  const char* visits;       // the table of visits the statement filters by time
  const char* time_column;  // its column of visit times
  const char* urls;         // the other table the statement reads
};

// Chrome counts microseconds from 1601-01-01 UTC, Firefox from 1970.
constexpr Layout kChromeLayout{kChromeVisitsStatement, 11644473600.0, "visits", "visit_time", "urls"};
constexpr Layout kFirefoxLayout{
    "SELECT p.url, v.visit_date, 0 FROM moz_historyvisits v JOIN moz_places p ON p.id = v.place_id WHERE "
    "v.visit_date > ?1",
    0.0, "moz_historyvisits", "visit_date", "moz_places"};

constexpr double kMicroseconds = 1000000.0;
constexpr double kLongestUse = 3600.0;  // a tab left open overnight is not a night of work
constexpr int kFolderDraws = 16;

// The whole window of a large history is read in one pass; mapping the file
// spares SQLite a read call per page and makes that pass about three times
// faster.
constexpr const char* kMapTheFile = "PRAGMA mmap_size = 1073741824";

// With this share of the visits or more in the window, scanning the whole
// visits table beats walking the time index: the walk looks up every row it
// finds by its id, which is cheap only while the ids follow the times (about
// three times slower than the scan at a million visits numbered out of time
// order), while the scan reads the table's pages in order.
constexpr double kScanShare = 0.3;

// What the planner is told of a time index once the scan is chosen: a table
// of this many rows, and "unordered", which keeps it from using the index
// for a range. Without statistics it assumes about a million rows for every
// table, so this changes nothing else of its choices.
constexpr const char* kTimeIndexStat = "1000000 1 unordered";

// SQLite calls the deadline's check after this many steps of its virtual
// machine: a few microseconds of work, against a read of the clock.
constexpr int kStepsBetweenChecks = 1000;

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// The private folder and the copies in it, removed however the read ends,
// also when the person stops the program meanwhile: its place among the
// folders a stop removes is taken before the folder is made, so that a stop
// at any moment either finds the folder or keeps it from being made.
class PrivateFolder {
 public:
  PrivateFolder() : in_use_({"history.sqlite", "history.sqlite-wal", "history.sqlite-journal", "history.sqlite-shm"}) {}
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  // Makes a fresh folder of its own, readable by its owner only; false when
  // none could be made, or a stop has begun. A name that is already taken is
  // never used, however harmless it looks: that folder may be someone
  // else's trap.
  bool make() {
    if (!in_use_.may_make()) return false;
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error) return false;
    try {
      std::random_device random;
      for (int draw = 0; draw < kFolderDraws; ++draw) {
        std::uint32_t first = random();
        std::uint32_t second = random();
        fs::path folder = temp / (std::string(kCopyFolderPrefix) + std::to_string(current_process_id()) + "-" +
                                  std::to_string(second) + std::to_string(first));
        std::error_code create_error;
        if (!fs::create_directory(folder, create_error) || create_error) continue;
        folder_ = std::move(folder);
        in_use_.hold(folder_);
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ignored);
        // Between creating the folder and closing it to others, another user
        // could have slipped a file or link into it; then it is not private.
        std::error_code empty_error;
        if (fs::is_empty(folder_, empty_error) && !empty_error) return true;
        fs::remove_all(folder_, ignored);
        folder_.clear();
      }
    } catch (const std::exception&) {
      // No random source: no unpredictable name, so no folder.
    }
    return false;
  }

  const fs::path& path() const { return folder_; }

 private:
  InUseFolder in_use_;  // let go only once the folder is removed
  fs::path folder_;
};

// The bound in the file's clock, with the fraction dropped. A bound outside
// the 64-bit range is pinned to its end, so the conversion stays defined.
std::int64_t whole_microseconds(double microseconds) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(microseconds) || microseconds < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  if (microseconds >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(microseconds);
}

// What the copy and the progress handler ask: once the deadline has said
// yes, or a stop has begun, every later ask says yes too, so that no
// statement of the read runs on, and the deadline is asked no more.
struct DeadlineWatch {
  const ReadDeadline& deadline;
  bool expired = false;
  bool stopped = false;

  bool over() {
    if (!expired && !stopped) stopped = stop_has_begun();
    if (!expired && !stopped && deadline.time_is_up) expired = deadline.time_is_up();
    return expired || stopped;
  }
};

int stop_when_time_is_up(void* context) { return static_cast<DeadlineWatch*>(context)->over() ? 1 : 0; }

HistoryPass pass_failure(Unread why, std::string error, int deadline_seconds) {
  HistoryPass pass;
  pass.error = std::move(error);
  pass.reason = unread_reason(why, deadline_seconds);
  return pass;
}

// The error of a read that the deadline or a stop ended.
std::string cut_short_error(const DeadlineWatch& watch) {
  if (watch.stopped) return "the program is stopping";
  return "reading it took longer than " + std::to_string(watch.deadline.seconds) + " seconds";
}

HistoryPass cut_short(const DeadlineWatch& watch) {
  return pass_failure(watch.stopped ? Unread::stopping : Unread::too_long, cut_short_error(watch),
                      watch.deadline.seconds);
}

using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Statement prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
    sqlite3_finalize(prepared);
    return nullptr;
  }
  return Statement(prepared);
}

bool run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Why a file cannot be read, and the reader's text for it.
struct Refusal {
  Unread why = Unread::none;
  std::string error;
};

std::string unreadable(sqlite3* db) {
  return "not a history file this version reads (" + std::string(sqlite3_errmsg(db)) + ")";
}

bool is_damage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// SQLite could not go on with the file, in the middle of reading its schema.
Refusal unreadable_schema(sqlite3* db) {
  return Refusal{is_damage(sqlite3_errcode(db)) ? Unread::damaged : Unread::unknown_layout, unreadable(db)};
}

// A computed column of `table` ("name is a generated column"), or "". A
// generated column is worked out in one step of SQLite's machine, where the
// deadline is never asked, from an expression the file brings along: one
// that builds a text of millions of bytes for each row holds the scan for
// minutes. A browser's own tables have none. A hidden column (only a
// virtual table's) is refused alike.
std::string computed_column(sqlite3* db, const char* table, bool& failed) {
  Statement columns = prepare(db, "SELECT name, hidden FROM pragma_table_xinfo(?1) WHERE hidden <> 0 LIMIT 1");
  if (!columns) {
    failed = true;
    return "";
  }
  sqlite3_bind_text(columns.get(), 1, table, -1, SQLITE_STATIC);
  const int result = sqlite3_step(columns.get());
  if (result == SQLITE_DONE) return "";
  if (result != SQLITE_ROW) {
    failed = true;
    return "";
  }
  const unsigned char* name = sqlite3_column_text(columns.get(), 0);
  const int hidden = sqlite3_column_int(columns.get(), 1);
  return std::string(table) + "." + (name != nullptr ? reinterpret_cast<const char*>(name) : "?") +
         (hidden == 1 ? " is a hidden column" : " is a generated column");
}

// A refusal when the file holds one of the layout's two tables as something
// other than a stored table of stored columns; none otherwise. A view (or a
// virtual table, whose rows some module makes up) in a table's place is a
// query that the file brings along, and one that never ends would hold the
// scan; a generated column is another (see computed_column). SQLite itself
// refuses a schema whose "type" says otherwise than the object's own CREATE
// statement. A missing table is left to the statement, which names it.
Refusal refuse_non_tables(sqlite3* db, const Layout& layout) {
  Statement objects = prepare(db,
                              "SELECT lower(name) FROM sqlite_schema WHERE (name = ?1 COLLATE NOCASE OR name = ?2 "
                              "COLLATE NOCASE) AND (type <> 'table' OR coalesce(rootpage, 0) < 1)");
  if (!objects) return unreadable_schema(db);
  sqlite3_bind_text(objects.get(), 1, layout.visits, -1, SQLITE_STATIC);
  sqlite3_bind_text(objects.get(), 2, layout.urls, -1, SQLITE_STATIC);
  const int result = sqlite3_step(objects.get());
  if (result == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(objects.get(), 0);
    return Refusal{Unread::not_plain_tables,
                   "not a history file this version reads (" +
                       std::string(name != nullptr ? reinterpret_cast<const char*>(name) : layout.visits) +
                       " is not a table)"};
  }
  if (result != SQLITE_DONE) return unreadable_schema(db);
  objects.reset();
  for (const char* table : {layout.visits, layout.urls}) {
    bool failed = false;
    const std::string computed = computed_column(db, table, failed);
    if (failed) return unreadable_schema(db);
    if (!computed.empty()) {
      return Refusal{Unread::not_plain_tables, "not a history file this version reads (" + computed + ")"};
    }
  }
  return {};
}

// Why the layout's statement could not be prepared: a damaged file, one
// without the layout's tables, or one that has them but not every column the
// statement reads, as a browser older than the reader writes them.
Refusal unpreparable(sqlite3* db, const Layout& layout) {
  const int code = sqlite3_errcode(db);
  Refusal refusal{Unread::damaged, unreadable(db)};
  if (is_damage(code)) return refusal;
  Statement tables =
      prepare(db,
              "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND (name = ?1 COLLATE NOCASE OR name = ?2 "
              "COLLATE NOCASE)");
  if (!tables) return refusal;
  sqlite3_bind_text(tables.get(), 1, layout.visits, -1, SQLITE_STATIC);
  sqlite3_bind_text(tables.get(), 2, layout.urls, -1, SQLITE_STATIC);
  if (code == SQLITE_ERROR && sqlite3_step(tables.get()) == SQLITE_ROW) {
    refusal.why = sqlite3_column_int(tables.get(), 0) == 2 ? Unread::older_version : Unread::unknown_layout;
  }
  return refusal;
}

// The indexes of the visits table whose first column is the time.
std::vector<std::string> time_indexes(sqlite3* db, const Layout& layout) {
  std::vector<std::string> names;
  Statement list = prepare(db,
                           "SELECT l.name FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
                           "WHERE i.seqno = 0 AND i.name = ?2");
  if (!list) return names;
  sqlite3_bind_text(list.get(), 1, layout.visits, -1, SQLITE_STATIC);
  sqlite3_bind_text(list.get(), 2, layout.time_column, -1, SQLITE_STATIC);
  while (sqlite3_step(list.get()) == SQLITE_ROW) {
    const unsigned char* name = sqlite3_column_text(list.get(), 0);
    if (name != nullptr) names.emplace_back(reinterpret_cast<const char*>(name));
  }
  return names;
}

// The share of the visits after `bound`, from ids alone: a browser numbers
// its visits as they happen, so the first visit of the window by time has
// about as many ids after it as there are visits in the window. Each of the
// three look-ups takes one step down a tree. -1 when it cannot be told.
double window_share(sqlite3* db, const Layout& layout, std::int64_t bound) {
  const std::string table = layout.visits;
  const std::string time = layout.time_column;
  Statement ids =
      prepare(db, "SELECT (SELECT min(rowid) FROM " + table + "), (SELECT max(rowid) FROM " + table +
                      "), (SELECT rowid FROM " + table + " WHERE " + time + " > ?1 ORDER BY " + time + " LIMIT 1)");
  if (!ids) return -1;
  sqlite3_bind_int64(ids.get(), 1, bound);
  if (sqlite3_step(ids.get()) != SQLITE_ROW || sqlite3_column_type(ids.get(), 2) == SQLITE_NULL) return -1;
  const double first = static_cast<double>(sqlite3_column_int64(ids.get(), 0));
  const double last = static_cast<double>(sqlite3_column_int64(ids.get(), 1));
  const double window_first = static_cast<double>(sqlite3_column_int64(ids.get(), 2));
  if (last < first || window_first < first || window_first > last) return -1;
  return (last - window_first + 1) / (last - first + 1);
}

// Makes SQLite scan the visits table rather than walk its time index when
// most visits fall in the window, by writing planner statistics into the
// copy, which is this reader's own. Only when the file has no statistics of
// its own: then SQLite, left alone, would walk the index. Returns true when
// it tried, so that the rows may come in table order.
bool prefer_table_scan(sqlite3* db, const Layout& layout, std::int64_t bound) {
  Statement statistics = prepare(db, "SELECT 1 FROM sqlite_schema WHERE name = 'sqlite_stat1'");
  if (!statistics || sqlite3_step(statistics.get()) != SQLITE_DONE) return false;
  const std::vector<std::string> indexes = time_indexes(db, layout);
  if (indexes.empty() || window_share(db, layout, bound) < kScanShare) return false;

  // A throw-away copy needs no flush to disk. ANALYZE of the schema table
  // analyzes nothing: it makes the statistics table, and then loads it.
  if (!run(db, "PRAGMA synchronous = OFF") || !run(db, "BEGIN")) return false;
  bool written = run(db, "ANALYZE sqlite_schema");
  Statement insert = prepare(db, "INSERT INTO sqlite_stat1 (tbl, idx, stat) VALUES (?1, ?2, ?3)");
  written = written && insert;
  for (const std::string& index : indexes) {
    if (!written) break;
    sqlite3_bind_text(insert.get(), 1, layout.visits, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 2, index.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert.get(), 3, kTimeIndexStat, -1, SQLITE_STATIC);
    written = sqlite3_step(insert.get()) == SQLITE_DONE;
    sqlite3_reset(insert.get());
  }
  insert.reset();
  if (!written || !run(db, "COMMIT")) {
    run(db, "ROLLBACK");
    return false;
  }
  run(db, "ANALYZE sqlite_schema");
  return true;
}

}  // namespace

ReadDeadline ReadDeadline::after(int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  return ReadDeadline{seconds, [end] { return std::chrono::steady_clock::now() >= end; }};
}

HistoryPass read_history(const fs::path& file, double since, VisitSink& sink, const ReadDeadline& deadline) {
  // Declared before the folder and the connection, which hold it until the end.
  DeadlineWatch watch{deadline};
  PrivateFolder folder;
  if (!folder.make()) {
    if (stop_has_begun()) return pass_failure(Unread::stopping, "the program is stopping", deadline.seconds);
    return pass_failure(Unread::no_temporary_folder, "no temporary folder to copy it to", deadline.seconds);
  }

  // A running browser keeps the file open and writes to it; reading a copy
  // never disturbs it, and the copy's recent pages come with its -wal file.
  // The copy is part of the read: the deadline counts it too.
  fs::path copy = folder.path() / "history.sqlite";
  HistoryCopy copied = copy_history(file, copy, [&watch] { return watch.over(); });
  if (copied.failure == Unread::too_long) return cut_short(watch);
  if (copied.failure != Unread::none) return pass_failure(copied.failure, std::move(copied.error), deadline.seconds);

  // Read-write, so that SQLite can bring in the -wal pages or roll back a
  // half-written transaction from the -journal; it only ever writes the copy.
  sqlite3* opened = nullptr;
  // One thread uses the connection from open to close: no mutex on each call.
  int open_result =
      sqlite3_open_v2(path_utf8(copy).c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  std::unique_ptr<sqlite3, CloseDatabase> db(opened);
  if (open_result != SQLITE_OK) return pass_failure(Unread::damaged, "not a readable history file", deadline.seconds);

  // Before anything reads the file's schema: from here on SQLite checks the
  // deadline as it works, and the schema's own views, triggers and defaults
  // may call only functions that are harmless wherever they run.
  sqlite3_progress_handler(db.get(), kStepsBetweenChecks, stop_when_time_is_up, &watch);
  run(db.get(), "PRAGMA trusted_schema = OFF");
  run(db.get(), kMapTheFile);

  const Layout& layout = path_utf8(file.filename()) == "places.sqlite" ? kFirefoxLayout : kChromeLayout;
  if (Refusal refused = refuse_non_tables(db.get(), layout); refused.why != Unread::none) {
    return watch.expired || watch.stopped ? cut_short(watch)
                                          : pass_failure(refused.why, std::move(refused.error), deadline.seconds);
  }
  const std::int64_t bound = whole_microseconds((since + layout.offset) * kMicroseconds);
  HistoryPass result;
  result.table_order = prefer_table_scan(db.get(), layout, bound);
  Statement statement = prepare(db.get(), layout.statement);
  if (!statement) {
    if (watch.expired || watch.stopped) return cut_short(watch);
    Refusal refused = unpreparable(db.get(), layout);
    return pass_failure(refused.why, std::move(refused.error), deadline.seconds);
  }
  sqlite3_bind_int64(statement.get(), 1, bound);

  HostCutter hosts;
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    // A text time passed the bound, since SQLite orders text above numbers;
    // a real one is no time a browser writes.
    if (sqlite3_column_type(statement.get(), 1) != SQLITE_INTEGER) continue;
    const unsigned char* url = sqlite3_column_text(statement.get(), 0);
    if (url == nullptr) continue;
    int url_bytes = sqlite3_column_bytes(statement.get(), 0);
    std::string_view host =
        hosts.host_of(std::string_view(reinterpret_cast<const char*>(url), static_cast<std::size_t>(url_bytes)));
    if (host.empty()) continue;
    double time = static_cast<double>(sqlite3_column_int64(statement.get(), 1)) / kMicroseconds - layout.offset;
    double duration = static_cast<double>(sqlite3_column_int64(statement.get(), 2)) / kMicroseconds;
    sink.visit(time, std::clamp(duration, 0.0, kLongestUse), host);
  }
  // The visits given so far stand, so their order must be told too.
  if (watch.expired || watch.stopped) {
    const HistoryPass cut = cut_short(watch);
    result.error = cut.error;
    result.reason = cut.reason;
  }
  return result;
}

HistoryRead read_history(const fs::path& file, double since, const ReadDeadline& deadline) {
  struct Collect final : VisitSink {
    std::vector<Visit> visits;
    void visit(double time, double duration, std::string_view host) override {
      visits.push_back(Visit{time, duration, std::string(host)});
    }
  } collect;
  HistoryPass pass = read_history(file, since, collect, deadline);
  if (!pass.error.empty()) return HistoryRead{{}, std::move(pass.error), std::move(pass.reason)};
  // Back in time order. Equal times keep the order they came in: id order
  // from a scan of Chrome's table, the order the time index holds them in.
  if (pass.table_order) {
    std::stable_sort(collect.visits.begin(), collect.visits.end(),
                     [](const Visit& a, const Visit& b) { return a.time < b.time; });
  }
  return HistoryRead{std::move(collect.visits), {}, {}};
}

}  // namespace trelm
