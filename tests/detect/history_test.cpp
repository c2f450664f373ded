#include "detect/history.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/allocated_size.hpp"
#include "tests/support/history_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace trelm {
namespace {

namespace fs = std::filesystem;
using testing::HistoryVisit;
using testing::run_sql;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_chrome_history;
using testing::write_file;
using testing::write_firefox_places;

// Each test reads through a temporary directory of its own, so that no
// other test running at the same time can leave folders in it.
class ReadHistory : public ::testing::Test {
 protected:
  ReadHistory() { fs::create_directories(temp); }

  // Whatever read_history left in the temporary directory.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  TempDir dir;
  fs::path temp = dir / "tmp";
  ScopedEnv tmpdir{"TMPDIR", temp.string()};
};

struct Layout {
  std::string file_name;
  std::function<void(const fs::path&, const std::vector<HistoryVisit>&, const std::vector<HistoryVisit>&)> write;
};

const Layout kLayouts[] = {
    {"History", [](const fs::path& file, const std::vector<HistoryVisit>& visits,
                   const std::vector<HistoryVisit>& wal) { write_chrome_history(file, visits, wal); }},
    {"places.sqlite", [](const fs::path& file, const std::vector<HistoryVisit>& visits,
                         const std::vector<HistoryVisit>& wal) { write_firefox_places(file, visits, wal); }},
};

std::vector<std::string> hosts(const std::vector<Visit>& visits) {
  std::vector<std::string> names;
  for (const Visit& visit : visits) names.push_back(visit.host);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ReadHistory, ChromeTimesAndDurationsFromTheStoredMicroseconds) {
  struct Case {
    std::int64_t visit_time;
    std::int64_t visit_duration;
    double time;
    double duration;
  };
  const Case cases[] = {
      {13000000000000000, 5400000000, 1355526400, 3600},
      {13000000000500000, 2500000, 1355526400.5, 2.5},
      {13000000001000000, 3600000000, 1355526401, 3600},
      {13000000002000000, 3600000001, 1355526402, 3600},
      {13000000003000000, 0, 1355526403, 0},
      {13000000004000000, -1, 1355526404, 0},
      {13000000005000000, -5400000000, 1355526405, 0},
  };
  fs::path file = dir / "Default" / "History";
  std::vector<HistoryVisit> visits;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    visits.push_back({"https://case" + std::to_string(i) + ".example/", 1, 0});
  }
  write_chrome_history(file, visits);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    run_sql(file, "UPDATE visits SET visit_time = " + std::to_string(cases[i].visit_time) + ", visit_duration = " +
                      std::to_string(cases[i].visit_duration) + " WHERE id = " + std::to_string(i + 1));
  }

  HistoryRead read = read_history(file, 0);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.visits.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto found = std::find_if(read.visits.begin(), read.visits.end(), [&](const Visit& visit) {
      return visit.host == "case" + std::to_string(i) + ".example";
    });
    ASSERT_NE(found, read.visits.end()) << c.visit_time;
    EXPECT_EQ(found->time, c.time) << c.visit_time;
    EXPECT_EQ(found->duration, c.duration) << c.visit_duration;
  }
}

// Collects what the streaming reader gives, in its order.
struct Collected final : VisitSink {
  std::vector<std::pair<double, std::string>> visits;
  void visit(double time, double, std::string_view host) override { visits.emplace_back(time, host); }
};

TEST_F(ReadHistory, GivesTheSameVisitsWhicheverWayTheTableIsRead) {
  // Stored out of time order (ids 1 to 7 at times 40, 10, 35, 20, 30, 20, 50:
  // a tie at 20 between ids 4 and 6), so that the table's order and the time
  // index's differ. With every visit in the window the reader scans the
  // table; with only the last one, it walks the index.
  struct Case {
    std::string name;
    double since;
    bool table_order;
    std::vector<std::pair<double, std::string>> in_time_order;
  };
  const double base = 1700000000;
  const std::vector<std::pair<double, std::string>> all = {
      {base + 10, "b.example"}, {base + 20, "d.example"}, {base + 20, "f.example"}, {base + 30, "e.example"},
      {base + 35, "c.example"}, {base + 40, "a.example"}, {base + 50, "g.example"}};
  const Case cases[] = {
      {"all in the window", base, true, all},
      {"one in the window", base + 45, false, {all.back()}},
  };
  for (const Case& c : cases) {
    for (const Layout& layout : kLayouts) {
      fs::path file = dir / c.name / layout.file_name;
      std::vector<HistoryVisit> visits;
      for (double offset : {40, 10, 35, 20, 30, 20, 50}) visits.push_back({"https://x.example/", base + offset, 0});
      layout.write(file, visits, {});
      // The hosts name the ids: a for 1, b for 2, and so on.
      const std::string table = layout.file_name == "History" ? "urls" : "moz_places";
      for (char id = '1'; id <= '7'; ++id) {
        std::string host = std::string(1, static_cast<char>('a' + (id - '1'))) + ".example";
        run_sql(file, "INSERT INTO " + table + " (id, url" + (table == "urls" ? ", last_visit_time" : "") +
                          ") VALUES (10" + id + ", 'https://" + host + "/'" + (table == "urls" ? ", 0" : "") + ")");
        run_sql(file, layout.file_name == "History"
                          ? "UPDATE visits SET url = 10" + std::string(1, id) + " WHERE id = " + id
                          : "UPDATE moz_historyvisits SET place_id = 10" + std::string(1, id) + " WHERE id = " + id);
      }

      HistoryRead read = read_history(file, c.since);
      EXPECT_EQ(read.error, "") << c.name << " " << layout.file_name;
      std::vector<std::pair<double, std::string>> listed;
      for (const Visit& visit : read.visits) listed.emplace_back(visit.time, visit.host);
      EXPECT_EQ(listed, c.in_time_order) << c.name << " " << layout.file_name;

      Collected collected;
      HistoryPass pass = read_history(file, c.since, collected);
      EXPECT_EQ(pass.error, "") << c.name << " " << layout.file_name;
      EXPECT_EQ(pass.table_order, c.table_order) << c.name << " " << layout.file_name;
      std::stable_sort(collected.visits.begin(), collected.visits.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      EXPECT_EQ(collected.visits, c.in_time_order) << c.name << " " << layout.file_name;
    }
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

TEST_F(ReadHistory, FirefoxTimesAreMicrosecondsSince1970AndHaveNoDuration) {
  fs::path file = dir / "x1.default" / "places.sqlite";
  write_firefox_places(file, {{"https://Docs.Example.com/a", 1355526400.25, 300}});
  run_sql(file, "INSERT INTO moz_historyvisits (place_id, visit_date, visit_type) VALUES (1, 1700000000000000, 1)");

  HistoryRead read = read_history(file, 0);
  EXPECT_EQ(read.error, "");
  ASSERT_EQ(read.visits.size(), 2u);
  std::sort(read.visits.begin(), read.visits.end(), [](const Visit& a, const Visit& b) { return a.time < b.time; });
  EXPECT_EQ(read.visits[0].time, 1355526400.25);
  EXPECT_EQ(read.visits[1].time, 1700000000);
  for (const Visit& visit : read.visits) {
    EXPECT_EQ(visit.host, "docs.example.com");
    EXPECT_EQ(visit.duration, 0);
  }
}

// A visit exactly at the start is left out and one a microsecond later is
// kept: the bound is the start on the file's own clock, to the microsecond.
TEST_F(ReadHistory, KeepsOnlyVisitsStrictlyAfterTheStart) {
  for (const Layout& layout : kLayouts) {
    fs::path file = dir / "window" / layout.file_name;
    layout.write(file,
                 {{"https://before.example/", 1699999999.999999, 10},
                  {"https://at.example/", 1700000000, 10},
                  {"https://just-after.example/", 1700000000.000001, 10},
                  {"https://later.example/", 1800000000, 10}},
                 {});
    HistoryRead read = read_history(file, 1700000000);
    EXPECT_EQ(read.error, "") << layout.file_name;
    EXPECT_EQ(hosts(read.visits), (std::vector<std::string>{"just-after.example", "later.example"}))
        << layout.file_name;
    for (const Visit& visit : read.visits) {
      if (visit.host == "just-after.example") {
        EXPECT_NEAR(visit.time, 1700000000.000001, 0.000004) << layout.file_name;
      }
    }
  }
}

// A start so far off that the file's clock cannot hold it still reads: before
// every visit (or not a number at all) keeps them all, after every visit none.
TEST_F(ReadHistory, AStartBeyondTheClocksRangeIsPinnedToItsEnd) {
  struct Case {
    std::string label;
    double since;
    std::vector<std::string> hosts;
  };
  const std::vector<std::string> all = {"epoch.example", "later.example"};
  const Case cases[] = {
      {"-1e300", -1e300, all},
      {"-infinity", -std::numeric_limits<double>::infinity(), all},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), all},
      {"+1e300", 1e300, {}},
      {"+infinity", std::numeric_limits<double>::infinity(), {}},
  };
  for (const Layout& layout : kLayouts) {
    fs::path file = dir / "far" / layout.file_name;
    layout.write(file, {{"https://epoch.example/", 1, 10}, {"https://later.example/", 1800000000, 10}}, {});
    for (const Case& c : cases) {
      HistoryRead read = read_history(file, c.since);
      EXPECT_EQ(read.error, "") << layout.file_name << " since " << c.label;
      EXPECT_EQ(hosts(read.visits), c.hosts) << layout.file_name << " since " << c.label;
    }
  }
}

TEST_F(ReadHistory, PassesOverNullAndUnusableUrls) {
  for (const Layout& layout : kLayouts) {
    fs::path file = dir / "urls" / layout.file_name;
    layout.write(file,
                 {{std::nullopt, 1000, 5},
                  {"ftp://files.example.com/a", 1001, 5},
                  {"about:blank", 1002, 5},
                  {"file:///C:/notes.html", 1003, 5},
                  {"https://:8443/", 1004, 5},
                  {"", 1005, 5},
                  {"https://Mail.Example.com/inbox?id=7", 1006, 5},
                  {"http://user@wiki.example.org:8080/page", 1007, 5}},
                 {});
    HistoryRead read = read_history(file, 0);
    EXPECT_EQ(read.error, "") << layout.file_name;
    EXPECT_EQ(hosts(read.visits), (std::vector<std::string>{"mail.example.com", "wiki.example.org"}))
        << layout.file_name;
  }
}

// A running browser's latest visits are only in its -wal file; the copy must
// take it along, and the browser's own files stay as they were.
TEST_F(ReadHistory, ReadsTheVisitsThatAreOnlyInTheWalFile) {
  for (const Layout& layout : kLayouts) {
    fs::path file = dir / "running" / layout.file_name;
    fs::path wal = fs::path(file) += "-wal";
    layout.write(file, {{"https://old.example/", 1000, 1}}, {{"https://recent.example/", 2000, 1}});
    ASSERT_TRUE(fs::exists(wal)) << layout.file_name;
    std::string database_before = testing::read_file(file);
    std::string wal_before = testing::read_file(wal);

    HistoryRead read = read_history(file, 0);
    EXPECT_EQ(read.error, "") << layout.file_name;
    EXPECT_EQ(hosts(read.visits), (std::vector<std::string>{"old.example", "recent.example"})) << layout.file_name;
    EXPECT_EQ(testing::read_file(file), database_before) << layout.file_name;
    EXPECT_EQ(testing::read_file(wal), wal_before) << layout.file_name;

    fs::remove(wal);
    EXPECT_EQ(hosts(read_history(file, 0).visits), (std::vector<std::string>{"old.example"})) << layout.file_name;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << layout.file_name;
  }
}

// Copies a History while a transaction that adds `pending` is half written:
// SQLite has already moved some of the new pages into the database file,
// and only the -journal beside it can undo them.
void copy_mid_transaction(const fs::path& source, const fs::path& copy, int pending) {
  std::string write =
      "PRAGMA cache_size = 10; BEGIN; "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(pending) +
      ") INSERT INTO urls (url, title, last_visit_time) "
      "SELECT 'https://pending' || i || '.example/', hex(randomblob(200)), 0 FROM n; "
      "INSERT INTO visits (url, visit_time) SELECT id, 13000000000000000 FROM urls "
      "WHERE url LIKE 'https://pending%';";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(source.string().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, write.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  fs::copy_file(source, copy);
  fs::copy_file(fs::path(source) += "-journal", fs::path(copy) += "-journal");
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

TEST_F(ReadHistory, RollsBackAHalfWrittenTransactionWithTheJournal) {
  fs::path source = dir / "source" / "History";
  fs::path copy = dir / "crashed" / "History";
  write_chrome_history(source, {{"https://committed.example/", 1000, 1}});
  fs::create_directories(copy.parent_path());
  copy_mid_transaction(source, copy, 2000);
  fs::path without_journal = dir / "no-journal" / "History";
  fs::create_directories(without_journal.parent_path());
  fs::copy_file(copy, without_journal);

  HistoryRead read = read_history(copy, 0);
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(hosts(read.visits), (std::vector<std::string>{"committed.example"}));
  EXPECT_TRUE(fs::exists(fs::path(copy) += "-journal"));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  // Without the journal the half-written pages would be read as they are.
  HistoryRead torn = read_history(without_journal, 0);
  EXPECT_TRUE(torn.error != "" || hosts(torn.visits) != std::vector<std::string>{"committed.example"}) << torn.error;
}

TEST_F(ReadHistory, BadSourcesGiveTheirErrorAndLeaveNoFolder) {
  fs::path chrome = dir / "good" / "History";
  std::vector<HistoryVisit> many;
  for (int i = 0; i < 500; ++i) many.push_back({"https://site" + std::to_string(i) + ".example/", 1000.0 + i, 1});
  write_chrome_history(chrome, many);
  std::string database = testing::read_file(chrome);

  struct Case {
    std::string name;
    std::function<fs::path(const fs::path&)> make;
    std::string error;
    std::string reason;
  };
  const std::string damaged = "the file is damaged";
  const std::string no_tables = "it doesn't hold the tables of this browser's history";
  const std::string not_copied = "Trelm couldn't make a copy of it to read";
  const Case cases[] = {
      {"text file",
       [](const fs::path& folder) {
         write_file(folder / "History", "SQLite format 2\nthis is a text file that only looks like a database\n");
         return folder / "History";
       },
       "not a history file this version reads (file is not a database)", damaged},
      {"empty file",
       [](const fs::path& folder) {
         write_file(folder / "History", "");
         return folder / "History";
       },
       "not a history file this version reads (no such table: visits)", no_tables},
      {"truncated after the header",
       [&](const fs::path& folder) {
         write_file(folder / "History", database.substr(0, 100));
         return folder / "History";
       },
       "not a history file this version reads (database disk image is malformed)", damaged},
      {"truncated halfway",
       [&](const fs::path& folder) {
         write_file(folder / "History", database.substr(0, database.size() / 2));
         return folder / "History";
       },
       "not a history file this version reads (database disk image is malformed)", damaged},
      {"older Chrome without visit_duration",
       [](const fs::path& folder) {
         run_sql(folder / "History",
                 "CREATE TABLE urls(id INTEGER PRIMARY KEY,url LONGVARCHAR,title LONGVARCHAR,visit_count INTEGER "
                 "DEFAULT 0 NOT NULL,typed_count INTEGER DEFAULT 0 NOT NULL,last_visit_time INTEGER NOT NULL,hidden "
                 "INTEGER DEFAULT 0 NOT NULL,favicon_id INTEGER DEFAULT 0 NOT NULL);"
                 "CREATE TABLE visits(id INTEGER PRIMARY KEY,url INTEGER NOT NULL,visit_time INTEGER NOT NULL,"
                 "from_visit INTEGER,transition INTEGER DEFAULT 0 NOT NULL,segment_id INTEGER,is_indexed BOOLEAN);");
         return folder / "History";
       },
       "not a history file this version reads (no such column: v.visit_duration)",
       "written by a browser version older than those Trelm reads"},
      {"Chrome tables under the Firefox name",
       [&](const fs::path& folder) {
         write_file(folder / "places.sqlite", database);
         return folder / "places.sqlite";
       },
       "not a history file this version reads (no such table: moz_historyvisits)", no_tables},
      {"Firefox tables under another name",
       [](const fs::path& folder) {
         write_firefox_places(folder / "places-backup.sqlite", {{"https://a.example/", 1000, 0}});
         return folder / "places-backup.sqlite";
       },
       "not a history file this version reads (no such table: visits)", no_tables},
      {"missing file", [](const fs::path& folder) { return folder / "History"; },
       "couldn't copy it (No such file or directory)", not_copied},
      {"folder in the file's place",
       [](const fs::path& folder) {
         fs::create_directories(folder / "History");
         return folder / "History";
       },
       "couldn't copy it (Invalid argument)", not_copied},
  };
  int index = 0;
  for (const Case& c : cases) {
    fs::path folder = dir / ("case" + std::to_string(index++));
    fs::create_directories(folder);
    HistoryRead read = read_history(c.make(folder), 0);
    EXPECT_EQ(read.error, c.error) << c.name;
    EXPECT_EQ(read.reason, c.reason) << c.name;
    EXPECT_TRUE(read.visits.empty()) << c.name;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.name;
  }
  EXPECT_EQ(read_history(chrome, 0).visits.size(), many.size());
}

// The names of one layout's tables and time column, for SQL that reshapes a
// fixture the way a hostile file would.
struct Tables {
  std::string visits;
  std::string time;
  std::string urls;
};

Tables tables_of(const Layout& layout) {
  if (layout.file_name == "History") return {"visits", "visit_time", "urls"};
  return {"moz_historyvisits", "visit_date", "moz_places"};
}

// `sql` with "{visits}", "{time}" and "{urls}" replaced by the layout's names.
std::string for_layout(std::string sql, const Layout& layout) {
  const Tables names = tables_of(layout);
  for (const auto& [mark, name] : {std::pair<std::string, std::string>{"{visits}", names.visits},
                                   {"{time}", names.time},
                                   {"{urls}", names.urls}}) {
    for (std::size_t at = sql.find(mark); at != std::string::npos; at = sql.find(mark, at + name.size())) {
      sql.replace(at, mark.size(), name);
    }
  }
  return sql;
}

// Says "time is up" only after a hundred thousand asks: a read that should never
// reach its deadline but wrongly runs a query that never ends fails the test
// instead of hanging it.
ReadDeadline far_deadline() {
  return ReadDeadline{60, [asks = 0]() mutable { return ++asks > 100000; }};
}

// What the person is told of a file that brings queries of its own.
const std::string kComputedReason =
    "it holds queries or computed columns where a browser keeps plain tables, and Trelm doesn't run them";

// A file that puts a query of its own where a table belongs is refused
// before any statement reads from it, however long that query would run.
TEST_F(ReadHistory, RefusesAViewInATablesPlace) {
  // A query that never ends: the rows of a counter without a bound.
  const std::string endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) ";
  struct Case {
    std::string name;
    std::string sql;
    std::string table;  // "visits" or "urls": the layout's table of that kind is named in the error
  };
  const Case cases[] = {
      {"a view over the stored visits",
       "ALTER TABLE {visits} RENAME TO stored; CREATE VIEW {visits} AS SELECT * FROM stored;", "visits"},
      {"an endless view of visits",
       "DROP TABLE {visits}; CREATE VIEW {visits} AS " + endless +
           "SELECT i AS id, 1 AS url, 1 AS place_id, i AS {time}, 0 AS visit_duration FROM n;",
       "visits"},
      {"an endless view of URLs",
       "DROP TABLE {urls}; CREATE VIEW {urls} AS " + endless + "SELECT 1 AS id, 'https://a.example/' AS url FROM n;",
       "urls"},
      {"a view named in capitals",
       "ALTER TABLE {visits} RENAME TO stored; CREATE VIEW \"VISITS_MARK\" AS SELECT * FROM stored;", "visits"},
  };
  for (const Layout& layout : kLayouts) {
    const Tables names = tables_of(layout);
    for (const Case& c : cases) {
      fs::path file = dir / c.name / layout.file_name;
      layout.write(file, {{"https://a.example/", 1000, 1}}, {});
      std::string sql = for_layout(c.sql, layout);
      const std::string capitals_mark = "VISITS_MARK";
      if (std::size_t at = sql.find(capitals_mark); at != std::string::npos) {
        std::string upper = names.visits;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
        sql.replace(at, capitals_mark.size(), upper);
      }
      run_sql(file, sql);
      const std::string table = c.table == "visits" ? names.visits : names.urls;

      HistoryRead read = read_history(file, 0, far_deadline());
      EXPECT_EQ(read.error, "not a history file this version reads (" + table + " is not a table)")
          << c.name << " " << layout.file_name;
      EXPECT_EQ(read.reason, kComputedReason) << c.name << " " << layout.file_name;
      EXPECT_TRUE(read.visits.empty()) << c.name << " " << layout.file_name;
      Collected collected;
      HistoryPass pass = read_history(file, 0, collected, far_deadline());
      EXPECT_EQ(pass.error, read.error) << c.name << " " << layout.file_name;
      EXPECT_TRUE(collected.visits.empty()) << c.name << " " << layout.file_name;
    }
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

TEST_F(ReadHistory, RefusesAVirtualTableInATablesPlace) {
  for (const Layout& layout : kLayouts) {
    fs::path file = dir / "virtual" / layout.file_name;
    layout.write(file, {{"https://a.example/", 1000, 1}}, {});
    try {
      run_sql(file, for_layout("DROP TABLE {visits}; CREATE VIRTUAL TABLE {visits} USING fts5(id, url, place_id, "
                               "{time}, visit_duration);",
                               layout));
    } catch (const std::runtime_error& error) {
      GTEST_SKIP() << "this SQLite has no full-text module: " << error.what();
    }
    HistoryRead read = read_history(file, 0, far_deadline());
    EXPECT_EQ(read.error, "not a history file this version reads (" + tables_of(layout).visits + " is not a table)")
        << layout.file_name;
  }
}

// A generated column is worked out where the deadline is never asked: one
// that builds a long text for each row would hold the scan, however short
// the file. A browser's own tables have none, so the file is refused before
// any row is read. The schema is rewritten in place, as a hostile file's is.
TEST_F(ReadHistory, RefusesAGeneratedColumnInTheTablesItReads) {
  struct Case {
    std::string name;
    std::string table;   // "{urls}" or "{visits}"
    std::string column;  // as the schema writes it, up to the comma after its type
    std::string generated;
    std::string refused;  // the column, as the error names it
  };
  const Case cases[] = {
      {"a URL made up for each row", "{urls}", "url LONGVARCHAR",
       "url LONGVARCHAR GENERATED ALWAYS AS ('https://' || printf('%.*c', 1000, 'a') || '.example/') VIRTUAL",
       "{urls}.url is a generated column"},
      {"a stored time", "{visits}", "{time} INTEGER", "{time} INTEGER GENERATED ALWAYS AS (13000000000000000) STORED",
       "{visits}.{time} is a generated column"},
  };
  for (const Layout& layout : kLayouts) {
    for (const Case& c : cases) {
      fs::path file = dir / c.name / layout.file_name;
      layout.write(file, {{"https://a.example/", 1000, 1}}, {});
      std::string quoted = for_layout(c.generated, layout);
      for (std::size_t at = quoted.find('\''); at != std::string::npos; at = quoted.find('\'', at + 2)) {
        quoted.insert(at, 1, '\'');
      }
      run_sql(file, "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = replace(sql, '" +
                        for_layout(c.column, layout) + "', '" + quoted + "') WHERE name = '" +
                        for_layout(c.table, layout) + "';");
      ASSERT_NE(testing::read_file(file).find("GENERATED ALWAYS"), std::string::npos) << c.name;

      HistoryRead read = read_history(file, 0, far_deadline());
      EXPECT_EQ(read.error, "not a history file this version reads (" + for_layout(c.refused, layout) + ")")
          << c.name << " " << layout.file_name;
      EXPECT_EQ(read.reason, kComputedReason) << c.name << " " << layout.file_name;
      EXPECT_TRUE(read.visits.empty()) << c.name << " " << layout.file_name;
    }
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// Only a visit stored with a whole-number time is one. SQLite orders text
// above every number, so a text time passes any bound, and it would read as
// 0: a first visit in 1601 or 1970.
TEST_F(ReadHistory, KeepsOnlyVisitsWithWholeNumberTimes) {
  struct Case {
    std::string name;
    std::string sql;  // run on a file of good.example and odd.example (id 2)
    bool chrome = true;
  };
  const Case cases[] = {
      {"a text time", "UPDATE {visits} SET {time} = 'tomorrow' WHERE id = 2"},
      {"a blob time", "UPDATE {visits} SET {time} = x'ffff' WHERE id = 2"},
      {"a real time beyond the 64-bit range", "UPDATE {visits} SET {time} = 1e300 WHERE id = 2"},
      {"a null time", "UPDATE {visits} SET {time} = NULL WHERE id = 2", false},  // Chrome's column is NOT NULL
  };
  for (const Layout& layout : kLayouts) {
    for (const Case& c : cases) {
      if (layout.file_name == "History" && !c.chrome) continue;
      fs::path file = dir / c.name / layout.file_name;
      layout.write(file, {{"https://good.example/", 1700000000, 1}, {"https://odd.example/", 1700000001, 1}}, {});
      run_sql(file, for_layout(c.sql, layout));

      HistoryRead read = read_history(file, 1600000000);
      EXPECT_EQ(read.error, "") << c.name << " " << layout.file_name;
      ASSERT_EQ(hosts(read.visits), std::vector<std::string>{"good.example"}) << c.name << " " << layout.file_name;
      EXPECT_EQ(read.visits[0].time, 1700000000) << c.name << " " << layout.file_name;
    }
  }
}

// The deadline is a clock the test holds: asked as SQLite works, it says
// yes at a chosen ask, whatever the machine's speed.
TEST_F(ReadHistory, ADeadlineThatRunsOutEndsTheReadWithAPlainError) {
  std::vector<HistoryVisit> many;
  for (int i = 0; i < 3000; ++i) many.push_back({"https://site" + std::to_string(i % 50) + ".example/", 1000.0 + i, 1});
  for (const Layout& layout : kLayouts) {
    fs::path file = dir / "deadline" / layout.file_name;
    layout.write(file, many, {});

    // Never up: the read is whole, and it was asked along the way.
    int asks = 0;
    HistoryRead whole = read_history(file, 0, ReadDeadline{60, [&asks] { return ++asks < 0; }});
    EXPECT_EQ(whole.error, "") << layout.file_name;
    EXPECT_EQ(whole.visits.size(), many.size()) << layout.file_name;
    ASSERT_GT(asks, 3) << layout.file_name;
    Collected all;
    const HistoryPass whole_pass = read_history(file, 0, all, ReadDeadline{60, [] { return false; }});

    for (int up_at : {1, 2, asks / 2, asks}) {
      int asked = 0;
      ReadDeadline deadline{60, [&asked, up_at] { return ++asked >= up_at; }};
      HistoryRead read = read_history(file, 0, deadline);
      EXPECT_EQ(read.error, "reading it took longer than 60 seconds") << layout.file_name << " up at " << up_at;
      EXPECT_EQ(read.reason, "reading it took longer than 60 seconds") << layout.file_name << " up at " << up_at;
      EXPECT_TRUE(read.visits.empty()) << layout.file_name << " up at " << up_at;
      EXPECT_EQ(asked, up_at) << "no ask after the first yes: " << layout.file_name;

      asked = 0;
      Collected collected;
      HistoryPass pass = read_history(file, 0, collected, deadline);
      EXPECT_EQ(pass.error, read.error) << layout.file_name << " up at " << up_at;
      if (up_at < asks) {
        EXPECT_LT(collected.visits.size(), many.size()) << layout.file_name << " up at " << up_at;
      }
      // The visits given before the deadline come with the order they came in.
      if (!collected.visits.empty()) {
        EXPECT_EQ(pass.table_order, whole_pass.table_order) << layout.file_name << " up at " << up_at;
      }
    }
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// A deadline of no time on the steady clock is over at the first ask.
TEST_F(ReadHistory, ADeadlineOfNoSecondsOnTheClockIsOverAtOnce) {
  std::vector<HistoryVisit> many;
  for (int i = 0; i < 3000; ++i) many.push_back({"https://site.example/" + std::to_string(i), 1000.0 + i, 1});
  fs::path file = dir / "now" / "History";
  write_chrome_history(file, many);
  HistoryRead read = read_history(file, 0, ReadDeadline::after(0));
  EXPECT_EQ(read.error, "reading it took longer than 0 seconds");
  EXPECT_TRUE(read.visits.empty());
  EXPECT_EQ(read_history(file, 0, ReadDeadline::after(kHistoryReadSeconds)).visits.size(), many.size());
}

// The bytes of every file in the private copies' folders under `temp`.
std::uintmax_t copied_bytes(const fs::path& temp) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(temp, error)) {
    std::error_code size_error;
    if (entry.is_regular_file(size_error)) bytes += entry.file_size(size_error);
  }
  return bytes;
}

// The copy is part of the read: the deadline is asked before its first byte
// and as it goes, so a file that is slow to copy cannot hold a scan either.
TEST_F(ReadHistory, TheCopyIsMadeUnderTheDeadline) {
  fs::path file = dir / "large" / "History";
  write_chrome_history(file, {{"https://a.example/", 1000, 1}});
  run_sql(file, "CREATE TABLE padding(b); INSERT INTO padding VALUES (randomblob(3500000));");
  const std::uintmax_t length = fs::file_size(file);
  ASSERT_GT(length, std::uintmax_t{3} << 20);

  std::vector<std::uintmax_t> copied_at_each_ask;
  const ReadDeadline up_at_the_second_ask{60, [&] {
                                            copied_at_each_ask.push_back(copied_bytes(temp));
                                            return copied_at_each_ask.size() >= 2;
                                          }};
  HistoryRead read = read_history(file, 0, up_at_the_second_ask);
  EXPECT_EQ(read.error, "reading it took longer than 60 seconds");
  EXPECT_TRUE(read.visits.empty());
  ASSERT_EQ(copied_at_each_ask.size(), 2u);
  EXPECT_EQ(copied_at_each_ask[0], 0u) << "asked before the first byte";
  EXPECT_LT(copied_at_each_ask[1], length) << "the copy stops part way";
  EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// A history longer than any browser's, or one that claims far more bytes
// than it takes on the disk, is refused before a byte of it is copied: its
// copy would fill the temporary folder. Neither costs this test any disk.
TEST_F(ReadHistory, RefusesAHistoryTooLargeOrSparseBeforeCopyingIt) {
  struct Case {
    std::string name;
    std::string side;  // "" for the history itself, else the suffix of the side file made long
    std::uintmax_t length;
    std::string error;
    std::string reason;
  };
  const std::string too_large = "larger than 2 GiB, which no browser's history is";
  const std::string sparse =
      "the file claims far more bytes than it holds on the disk, which no browser's history does";
  const Case cases[] = {
      {"over 2 GiB", "", (std::uintmax_t{2} << 30) + 1, "larger than 2147483648 bytes (2147483649)", too_large},
      {"4 GiB", "", std::uintmax_t{4} << 30, "larger than 2147483648 bytes (4294967296)", too_large},
      {"sparse", "", std::uintmax_t{64} << 20, "a sparse file (History: 67108864 bytes long, ", sparse},
      {"a sparse -wal", "-wal", std::uintmax_t{64} << 20, "a sparse file (History-wal: 67108864 bytes long, ", sparse},
  };
  for (const Case& c : cases) {
    fs::path file = dir / c.name / "History";
    write_chrome_history(file, {{"https://a.example/", 1000, 1}});
    fs::path long_file = fs::path(file) += c.side;
    if (!c.side.empty()) write_file(long_file, "");
    fs::resize_file(long_file, c.length);
    const std::optional<std::uintmax_t> allocated = allocated_size(long_file);
    if (!allocated || *allocated * 4 >= c.length) GTEST_SKIP() << "this file system makes no sparse files";

    int asks = 0;
    HistoryRead read = read_history(file, 0, ReadDeadline{60, [&asks] { return ++asks < 0; }});
    EXPECT_EQ(read.error.substr(0, c.error.size()), c.error) << c.name << ": " << read.error;
    EXPECT_EQ(read.reason, c.reason) << c.name;
    EXPECT_EQ(asks, 0) << "refused before the copy began: " << c.name;
    EXPECT_EQ(leftovers(), std::vector<std::string>()) << c.name;
  }
}

TEST_F(ReadHistory, NoTemporaryDirectoryMeansNoRead) {
  fs::path file = dir / "Default" / "History";
  write_chrome_history(file, {{"https://a.example/", 1000, 1}});
#ifdef _WIN32
  const char* const temporary_variable = "TMP";
#else
  const char* const temporary_variable = "TMPDIR";
#endif
  ScopedEnv missing(temporary_variable, (dir / "no-such-folder").string());
  HistoryRead read = read_history(file, 0);
  EXPECT_EQ(read.error, "no temporary folder to copy it to");
  EXPECT_TRUE(read.visits.empty());
}

}  // namespace
}  // namespace trelm
