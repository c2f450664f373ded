#include "detect/history.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <system_error>

#include "common/stop_cleanup.hpp"
#include "common/utf8_path.hpp"

namespace fs = std::filesystem;

namespace trelm {
namespace {

struct Layout {
  const char* statement;
  double offset;  // seconds from the start of the file's clock to 1970-01-01 UTC
};

// Chrome counts microseconds from 1601-01-01 UTC, Firefox from 1970.
constexpr Layout kChromeLayout{kChromeVisitsStatement, 11644473600.0};
constexpr Layout kFirefoxLayout{
    "SELECT p.url, v.visit_date, 0 FROM moz_historyvisits v JOIN moz_places p ON p.id = v.place_id WHERE "
    "v.visit_date > ?1",
    0.0};

constexpr double kMicroseconds = 1000000.0;
constexpr double kLongestUse = 3600.0;  // a tab left open overnight is not a night of work
constexpr int kFolderDraws = 16;

// The whole window of a large history is read in one pass; mapping the file
// spares SQLite a read call per page and makes that pass about three times
// faster.
constexpr const char* kMapTheFile = "PRAGMA mmap_size = 1073741824";

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Removes the private folder and the copies in it however the read ends,
// also when the person stops the program meanwhile.
struct RemoveFolder {
  explicit RemoveFolder(fs::path made)
      : folder(std::move(made)),
        in_use(folder, {"history.sqlite", "history.sqlite-wal", "history.sqlite-journal", "history.sqlite-shm"}) {}
  RemoveFolder(const RemoveFolder&) = delete;
  RemoveFolder& operator=(const RemoveFolder&) = delete;
  ~RemoveFolder() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
  fs::path folder;
  InUseFolder in_use;
};

// A fresh folder that this call made itself, readable by its owner only; an
// empty path when none could be made. A name that is already taken is never
// used, however harmless it looks: that folder may be someone else's trap.
fs::path make_private_folder() {
  std::error_code error;
  fs::path temp = fs::temp_directory_path(error);
  if (error) return {};
  try {
    std::random_device random;
    for (int draw = 0; draw < kFolderDraws; ++draw) {
      std::uint32_t first = random();
      std::uint32_t second = random();
      fs::path folder = temp / (std::string(kCopyFolderPrefix) + std::to_string(second) + std::to_string(first));
      std::error_code create_error;
      if (!fs::create_directory(folder, create_error) || create_error) continue;
      std::error_code ignored;
      fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
      // Between creating the folder and closing it to others, another user
      // could have slipped a file or link into it; then it is not private.
      std::error_code empty_error;
      if (fs::is_empty(folder, empty_error) && !empty_error) return folder;
      fs::remove_all(folder, ignored);
    }
  } catch (const std::exception&) {
    // No random source: no unpredictable name, so no folder.
  }
  return {};
}

// The bound in the file's clock, with the fraction dropped. A bound outside
// the 64-bit range is pinned to its end, so the conversion stays defined.
std::int64_t whole_microseconds(double microseconds) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (std::isnan(microseconds) || microseconds < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  if (microseconds >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(microseconds);
}

HistoryRead failure(std::string error) { return HistoryRead{{}, std::move(error)}; }

}  // namespace

HistoryRead read_history(const fs::path& file, double since) {
  RemoveFolder folder(make_private_folder());
  if (folder.folder.empty()) return failure("no temporary folder to copy it to");

  // A running browser keeps the file open and writes to it; reading a copy
  // never disturbs it, and the copy's recent pages come with its -wal file.
  fs::path copy = folder.folder / "history.sqlite";
  std::error_code copy_error;
  bool copied = fs::copy_file(file, copy, fs::copy_options::overwrite_existing, copy_error);
  if (copy_error || !copied) return failure("couldn't copy it (" + copy_error.message() + ")");
  for (const char* suffix : {"-wal", "-journal"}) {
    fs::path side_file = file;
    side_file += suffix;
    std::error_code status_error;
    fs::file_status status = fs::status(side_file, status_error);
    if (status_error || !fs::exists(status)) continue;
    fs::path side_copy = copy;
    side_copy += suffix;
    std::error_code ignored;
    fs::copy_file(side_file, side_copy, fs::copy_options::overwrite_existing, ignored);
  }

  // Read-write, so that SQLite can bring in the -wal pages or roll back a
  // half-written transaction from the -journal; it only ever writes the copy.
  sqlite3* opened = nullptr;
  int open_result = sqlite3_open_v2(path_utf8(copy).c_str(), &opened, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, CloseDatabase> db(opened);
  if (open_result != SQLITE_OK) return failure("not a readable history file");

  sqlite3_exec(db.get(), kMapTheFile, nullptr, nullptr, nullptr);

  const Layout& layout = path_utf8(file.filename()) == "places.sqlite" ? kFirefoxLayout : kChromeLayout;
  sqlite3_stmt* prepared = nullptr;
  int prepare_result = sqlite3_prepare_v2(db.get(), layout.statement, -1, &prepared, nullptr);
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(prepared);
  if (prepare_result != SQLITE_OK) {
    return failure("not a history file this version reads (" + std::string(sqlite3_errmsg(db.get())) + ")");
  }
  sqlite3_bind_int64(statement.get(), 1, whole_microseconds((since + layout.offset) * kMicroseconds));

  HistoryRead result;
  while (sqlite3_step(statement.get()) == SQLITE_ROW) {
    const unsigned char* url = sqlite3_column_text(statement.get(), 0);
    if (url == nullptr) continue;
    int url_bytes = sqlite3_column_bytes(statement.get(), 0);
    std::string host = url_host(std::string_view(reinterpret_cast<const char*>(url), static_cast<std::size_t>(url_bytes)));
    if (host.empty()) continue;
    double time = static_cast<double>(sqlite3_column_int64(statement.get(), 1)) / kMicroseconds - layout.offset;
    double duration = static_cast<double>(sqlite3_column_int64(statement.get(), 2)) / kMicroseconds;
    result.visits.push_back(Visit{time, std::clamp(duration, 0.0, kLongestUse), std::move(host)});
  }
  return result;
}

}  // namespace trelm
