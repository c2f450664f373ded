/*
 * Builds SQLite browser-history files for tests: Chrome's History layout and Firefox's
 * places.sqlite layout. write_chrome_history and write_firefox_places both go through
 * write_history, which clears old files, applies page size and journal mode, creates the schema
 * and inserts visits with a browser-specific add function. It can then leave a second batch of
 * visits only in the -wal file. write_large_chrome_history generates its rows inside SQLite with
 * recursive queries, running the visit tables, rows and indexes in that order. Every SQLite
 * failure throws std::runtime_error through fail.
 */
#include "tests/support/history_fixture.hpp"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace trelm {
// tests/support/chrome_history.sql, embedded at build time.
extern const std::string_view chrome_history_sql;
}  // namespace trelm

namespace trelm::testing {

namespace {
// Where the indexes of chrome_history.sql begin.
std::size_t chrome_indexes_start() {
  // With no "CREATE INDEX" in the text, the tables part is the whole text and the indexes part is
  // empty.
  const std::size_t start = chrome_history_sql.find("CREATE INDEX");
  return start == std::string_view::npos ? chrome_history_sql.size() : start;
}
}  // namespace

// The two parts always join back into chrome_history_sql, so rows can be inserted between the
// tables and their indexes.
std::string_view chrome_visit_tables() { return chrome_history_sql.substr(0, chrome_indexes_start()); }
std::string_view chrome_visit_indexes() { return chrome_history_sql.substr(chrome_indexes_start()); }

namespace {

// Kept apart from the other tables so write_large_chrome_history can create meta first. The INSERT
// INTO meta at the end of kChromeOtherTables needs this table to exist.
constexpr const char* kChromeMetaTable = R"sql(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
)sql";

// The tables and indexes the visits are not read from, and the meta rows.
constexpr const char* kChromeOtherTables = R"sql(
CREATE TABLE visit_source(id INTEGER PRIMARY KEY,source INTEGER NOT NULL);
CREATE TABLE keyword_search_terms (keyword_id INTEGER NOT NULL,url_id INTEGER NOT NULL,term LONGVARCHAR NOT NULL,normalized_term LONGVARCHAR NOT NULL);
CREATE TABLE downloads (id INTEGER PRIMARY KEY,guid VARCHAR NOT NULL,current_path LONGVARCHAR NOT NULL,target_path LONGVARCHAR NOT NULL,start_time INTEGER NOT NULL,received_bytes INTEGER NOT NULL,total_bytes INTEGER NOT NULL,state INTEGER NOT NULL,danger_type INTEGER NOT NULL,interrupt_reason INTEGER NOT NULL,hash BLOB NOT NULL,end_time INTEGER NOT NULL,opened INTEGER NOT NULL,last_access_time INTEGER NOT NULL,transient INTEGER NOT NULL,referrer VARCHAR NOT NULL,site_url VARCHAR NOT NULL,embedder_download_data VARCHAR NOT NULL,tab_url VARCHAR NOT NULL,tab_referrer_url VARCHAR NOT NULL,http_method VARCHAR NOT NULL,by_ext_id VARCHAR NOT NULL,by_ext_name VARCHAR NOT NULL,by_web_app_id VARCHAR NOT NULL,etag VARCHAR NOT NULL,last_modified VARCHAR NOT NULL,mime_type VARCHAR(255) NOT NULL,original_mime_type VARCHAR(255) NOT NULL);
CREATE TABLE downloads_url_chains (id INTEGER NOT NULL,chain_index INTEGER NOT NULL,url LONGVARCHAR NOT NULL, PRIMARY KEY (id, chain_index) );
CREATE TABLE downloads_slices (download_id INTEGER NOT NULL,offset INTEGER NOT NULL,received_bytes INTEGER NOT NULL,finished INTEGER NOT NULL DEFAULT 0,PRIMARY KEY (download_id, offset) );
CREATE TABLE segments (id INTEGER PRIMARY KEY,name VARCHAR,url_id INTEGER NON NULL);
CREATE TABLE segment_usage (id INTEGER PRIMARY KEY,segment_id INTEGER NOT NULL,time_slot INTEGER NOT NULL,visit_count INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE typed_url_sync_metadata (storage_key INTEGER PRIMARY KEY NOT NULL,value BLOB);
CREATE TABLE content_annotations (visit_id INTEGER PRIMARY KEY,visibility_score NUMERIC,floc_protected_score NUMERIC,categories VARCHAR,page_topics_model_version INTEGER,annotation_flags INTEGER NOT NULL,entities VARCHAR,related_searches VARCHAR,search_normalized_url VARCHAR,search_terms LONGVARCHAR,alternative_title VARCHAR,page_language VARCHAR,password_state INTEGER DEFAULT 0 NOT NULL,has_url_keyed_image BOOLEAN NOT NULL);
CREATE TABLE context_annotations (visit_id INTEGER PRIMARY KEY,context_annotation_flags INTEGER NOT NULL,duration_since_last_visit INTEGER,page_end_reason INTEGER,total_foreground_duration INTEGER,browser_type INTEGER DEFAULT 0 NOT NULL,window_id INTEGER DEFAULT -1 NOT NULL,tab_id INTEGER DEFAULT -1 NOT NULL,task_id INTEGER DEFAULT -1 NOT NULL,root_task_id INTEGER DEFAULT -1 NOT NULL,parent_task_id INTEGER DEFAULT -1 NOT NULL,response_code INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE clusters(cluster_id INTEGER PRIMARY KEY AUTOINCREMENT,should_show_on_prominent_ui_surfaces BOOLEAN NOT NULL,label VARCHAR NOT NULL,raw_label VARCHAR NOT NULL,triggerability_calculated BOOLEAN NOT NULL,originator_cache_guid TEXT NOT NULL,originator_cluster_id INTEGER NOT NULL);
CREATE TABLE clusters_and_visits(cluster_id INTEGER NOT NULL,visit_id INTEGER NOT NULL,score NUMERIC DEFAULT 0 NOT NULL,engagement_score NUMERIC DEFAULT 0 NOT NULL,url_for_deduping LONGVARCHAR NOT NULL,normalized_url LONGVARCHAR NOT NULL,url_for_display LONGVARCHAR NOT NULL,interaction_state INTEGER DEFAULT 0 NOT NULL,PRIMARY KEY(cluster_id,visit_id))WITHOUT ROWID;
CREATE TABLE cluster_keywords(cluster_id INTEGER NOT NULL,keyword VARCHAR NOT NULL,type INTEGER NOT NULL,score NUMERIC NOT NULL,collections VARCHAR NOT NULL);
CREATE TABLE cluster_visit_duplicates(visit_id INTEGER NOT NULL,duplicate_visit_id INTEGER NOT NULL,PRIMARY KEY(visit_id,duplicate_visit_id))WITHOUT ROWID;
CREATE TABLE visited_links(id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,link_url_id INTEGER NOT NULL,top_level_url LONGVARCHAR NOT NULL,frame_url LONGVARCHAR NOT NULL,visit_count INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE history_sync_metadata (storage_key INTEGER PRIMARY KEY NOT NULL,value BLOB);
CREATE INDEX keyword_search_terms_index1 ON keyword_search_terms (keyword_id, normalized_term);
CREATE INDEX keyword_search_terms_index2 ON keyword_search_terms (url_id);
CREATE INDEX keyword_search_terms_index3 ON keyword_search_terms (term);
CREATE INDEX segments_name ON segments(name);
CREATE INDEX segments_url_id ON segments(url_id);
CREATE INDEX segment_usage_time_slot_segment_id ON segment_usage(time_slot, segment_id);
CREATE INDEX segments_usage_seg_id ON segment_usage(segment_id);
CREATE INDEX clusters_for_visit ON clusters_and_visits(visit_id);
CREATE UNIQUE INDEX visited_links_index ON visited_links (link_url_id, top_level_url, frame_url);
INSERT INTO meta VALUES ('mmap_status', '-1'), ('version', '70'), ('last_compatible_version', '16'), ('early_expiration_threshold', '0');
)sql";

// The tables of a History file as a current Chrome creates them (version 70
// of its history schema), Chromium, Edge, Brave, Vivaldi and Opera alike.
std::string chrome_schema() {
  // The order matters: meta must exist before kChromeOtherTables inserts its rows.
  return std::string(kChromeMetaTable) + std::string(chrome_history_sql) + kChromeOtherTables;
}

// The tables of places.sqlite as a current Firefox creates them.
constexpr const char* kFirefoxSchema = R"sql(
PRAGMA user_version = 78;
CREATE TABLE moz_origins ( id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL, frecency INTEGER NOT NULL, recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0, UNIQUE (prefix, host) );
CREATE TABLE moz_places (   id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER , guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL , description TEXT, preview_image_url TEXT, site_name TEXT, origin_id INTEGER REFERENCES moz_origins(id), recalc_frecency INTEGER NOT NULL DEFAULT 0, alt_frecency INTEGER, recalc_alt_frecency INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_places_extra (  place_id INTEGER PRIMARY KEY NOT NULL, sync_json TEXT, FOREIGN KEY (place_id) REFERENCES moz_places(id) ON DELETE CASCADE );
CREATE TABLE moz_historyvisits (  id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER, visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL, triggeringPlaceId INTEGER);
CREATE TABLE moz_historyvisits_extra (  visit_id INTEGER PRIMARY KEY NOT NULL, sync_json TEXT, FOREIGN KEY (visit_id) REFERENCES moz_historyvisits(id) ON DELETE CASCADE );
CREATE TABLE moz_inputhistory (  place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL, use_count INTEGER, PRIMARY KEY (place_id, input));
CREATE TABLE moz_bookmarks (  id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER, lastModified INTEGER, guid TEXT, syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1);
CREATE TABLE moz_bookmarks_deleted (  guid TEXT PRIMARY KEY, dateRemoved INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_keywords (  id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE, place_id INTEGER, post_data TEXT);
CREATE TABLE moz_anno_attributes (  id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);
CREATE TABLE moz_annos (  id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_items_annos (  id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0, lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_meta (key TEXT PRIMARY KEY, value NOT NULL) WITHOUT ROWID ;
CREATE TABLE moz_places_metadata (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL, referrer_place_id INTEGER, created_at INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0, total_view_time INTEGER NOT NULL DEFAULT 0, typing_time INTEGER NOT NULL DEFAULT 0, key_presses INTEGER NOT NULL DEFAULT 0, scrolling_time INTEGER NOT NULL DEFAULT 0, scrolling_distance INTEGER NOT NULL DEFAULT 0, document_type INTEGER NOT NULL DEFAULT 0, search_query_id INTEGER, FOREIGN KEY (place_id) REFERENCES moz_places(id) ON DELETE CASCADE, FOREIGN KEY (referrer_place_id) REFERENCES moz_places(id) ON DELETE CASCADE, FOREIGN KEY(search_query_id) REFERENCES moz_places_metadata_search_queries(id) ON DELETE CASCADE CHECK(place_id != referrer_place_id) );
CREATE TABLE moz_places_metadata_search_queries ( id INTEGER PRIMARY KEY, terms TEXT NOT NULL UNIQUE );
CREATE TABLE moz_previews_tombstones ( hash TEXT PRIMARY KEY ) WITHOUT ROWID;
CREATE INDEX moz_places_url_hashindex ON moz_places (url_hash);
CREATE INDEX moz_places_hostindex ON moz_places (rev_host);
CREATE INDEX moz_places_visitcount ON moz_places (visit_count);
CREATE INDEX moz_places_frecencyindex ON moz_places (frecency);
CREATE INDEX moz_places_lastvisitdateindex ON moz_places (last_visit_date);
CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);
CREATE INDEX moz_places_originidindex ON moz_places (origin_id);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
CREATE INDEX moz_historyvisits_fromindex ON moz_historyvisits (from_visit);
CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date);
CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type);
CREATE INDEX moz_bookmarks_parentindex ON moz_bookmarks (parent, position);
CREATE INDEX moz_bookmarks_itemlastmodifiedindex ON moz_bookmarks (fk, lastModified);
CREATE INDEX moz_bookmarks_dateaddedindex ON moz_bookmarks (dateAdded);
CREATE UNIQUE INDEX moz_bookmarks_guid_uniqueindex ON moz_bookmarks (guid);
CREATE UNIQUE INDEX moz_keywords_placepostdata_uniqueindex ON moz_keywords (place_id, post_data);
CREATE UNIQUE INDEX moz_annos_placeattributeindex ON moz_annos (place_id, anno_attribute_id);
CREATE UNIQUE INDEX moz_items_annos_itemattributeindex ON moz_items_annos (item_id, anno_attribute_id);
CREATE UNIQUE INDEX moz_places_metadata_placecreated_uniqueindex ON moz_places_metadata (place_id, created_at);
CREATE INDEX moz_places_metadata_referrerindex ON moz_places_metadata (referrer_place_id);
INSERT INTO moz_meta VALUES ('origin_frecency_count', 0), ('origin_frecency_sum', 0), ('origin_frecency_sum_of_squares', 0);
)sql";

// Seconds between 1601-01-01 and 1970-01-01, Chrome's clock and the Unix one.
constexpr std::int64_t kChromeEpochSeconds = 11644473600;
constexpr int kPageTransitionLink = 0x30000000;  // a link that starts and ends a redirect chain

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// sqlite3_errmsg gives the connection's latest error text, appended after what was being done.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw std::runtime_error("history fixture: " + what + ": " + sqlite3_errmsg(db));
}

// Creates missing parent folders, and creates the database file itself when it does not exist.
Database open(const std::filesystem::path& file) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  sqlite3* db = nullptr;
  // SQLite expects a UTF-8 file name, so a non-ASCII path passes through u8string rather than the
  // native string.
  std::u8string name = file.u8string();
  int result = sqlite3_open_v2(reinterpret_cast<const char*>(name.c_str()), &db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Ownership is taken before the result is checked. sqlite3_open_v2 can return a handle even when
  // it fails, so that handle is closed while fail's exception unwinds.
  Database owned(db);
  if (result != SQLITE_OK) fail(db, "cannot open " + file.string());
  return owned;
}

void exec(sqlite3* db, const std::string& sql) {
  // The error names only the first 60 characters of the SQL, enough to tell which schema or
  // statement failed.
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, sql.substr(0, 60));
}

// One prepared statement, bound by position and run to completion.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    sqlite3_stmt* prepared = nullptr;
    // sqlite3_prepare_v2 compiles only the first statement of sql, so each Statement holds exactly
    // one.
    if (sqlite3_prepare_v2(db, sql, -1, &prepared, nullptr) != SQLITE_OK) fail(db, sql);
    statement_.reset(prepared);
  }
  // Each bind returns *this, so calls chain into one expression ending in run().
  Statement& bind(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_.get(), index, value);
    return *this;
  }
  Statement& bind(int index, const std::optional<std::string>& text) {
    if (text) {
      // SQLITE_TRANSIENT makes SQLite copy the text. Callers bind temporaries such as
      // url_parts(visit.url).host, which are gone before run() executes.
      sqlite3_bind_text(statement_.get(), index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(statement_.get(), index);
    }
    return *this;
  }
  // Runs the statement; the first column of its first row, or `none`.
  std::int64_t run(std::int64_t none = 0) {
    // find_url.run(-1) returns the url's id when a row matches, and -1 when the query yields no
    // row.
    std::int64_t first = none;
    int result = sqlite3_step(statement_.get());
    if (result == SQLITE_ROW) first = sqlite3_column_int64(statement_.get(), 0);
    while (result == SQLITE_ROW) result = sqlite3_step(statement_.get());
    if (result != SQLITE_DONE) fail(db_, sqlite3_sql(statement_.get()));
    // Resetting and clearing the bindings lets the same prepared statement run again on the next
    // visit with fresh parameters.
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
    return first;
  }

 private:
  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement_;
};

// Rounds to the nearest microsecond: 1.5 seconds becomes 1500000 and 0.0000004 becomes 0.
std::int64_t microseconds(double seconds) { return std::llround(seconds * 1000000.0); }

// "https://" and "app.example.com" of "https://app.example.com:8443/x", for
// the columns that the browsers fill from the URL; good enough for fixtures.
struct UrlParts {
  std::string prefix;
  std::string host;
};
// No url gives an empty prefix and host. "about:blank" has no "://", so its prefix is "about:" and
// its host is empty.
UrlParts url_parts(const std::optional<std::string>& url) {
  if (!url) return {};
  std::size_t separator = url->find("://");
  // With no ":" at all, find returns npos and npos + 1 wraps to 0, which gives an empty prefix.
  if (separator == std::string::npos) return {url->substr(0, url->find(':') + 1), ""};
  std::size_t end = url->find_first_of(":/?#", separator + 3);
  return {url->substr(0, separator + 3), url->substr(separator + 3, end - (separator + 3))};
}

// Fills urls and visits the way a browsing session would. Each distinct url gets one urls row
// titled with its host, and each visit bumps that row's count and latest time. It also adds one
// visits row with a fixed link transition.
void add_chrome_visits(sqlite3* db, const std::vector<HistoryVisit>& visits) {
  Statement find_url(db, "SELECT id FROM urls WHERE url = ?1");
  Statement add_url(db,
                    "INSERT INTO urls (url, title, visit_count, typed_count, last_visit_time, hidden) "
                    "VALUES (?1, ?2, 0, 0, 0, 0) RETURNING id");
  Statement count_visit(db,
                        "UPDATE urls SET visit_count = visit_count + 1, "
                        "last_visit_time = max(last_visit_time, ?2) WHERE id = ?1");
  // ?3 is the visit duration and ?4 the transition, bound below in that numbering rather than in
  // column order. The other columns get fixed zero, empty or NULL values.
  Statement add_visit(db,
                      "INSERT INTO visits (url, visit_time, from_visit, external_referrer_url, transition, "
                      "segment_id, visit_duration, incremented_omnibox_typed_score, opener_visit, "
                      "originator_cache_guid, originator_visit_id, originator_from_visit, originator_opener_visit, "
                      "is_known_to_sync, consider_for_ntp_most_visited, visited_link_id, app_id) "
                      "VALUES (?1, ?2, 0, '', ?4, 0, ?3, 0, 0, '', 0, 0, 0, 0, 1, 0, NULL)");
  // All visits go in one transaction, so the batch is written together instead of committing row
  // by row.
  exec(db, "BEGIN");
  for (const HistoryVisit& visit : visits) {
    // Chrome counts microseconds from 1601. A visit at Unix time 0 is stored as 11644473600000000.
    std::int64_t time = microseconds(visit.time) + kChromeEpochSeconds * 1000000;
    // A visit without a url is never looked up. It always reaches add_url with a NULL url, so
    // url-less visits never share a row.
    std::int64_t url_id = visit.url ? find_url.bind(1, visit.url).run(-1) : -1;
    if (url_id < 0) url_id = add_url.bind(1, visit.url).bind(2, url_parts(visit.url).host).run();
    count_visit.bind(1, url_id).bind(2, time).run();
    add_visit.bind(1, url_id).bind(2, time).bind(3, microseconds(visit.duration)).bind(4, kPageTransitionLink).run();
  }
  exec(db, "COMMIT");
}

// Fills moz_origins, moz_places and moz_historyvisits. Each new place gets an origin row per
// prefix and host, plus a reversed host, a url hash and a fixture guid. Visit times are Unix
// microseconds with no epoch offset.
void add_firefox_visits(sqlite3* db, const std::vector<HistoryVisit>& visits) {
  // The upsert relies on UNIQUE (prefix, host). A repeated origin only gains one frecency, and
  // RETURNING gives its id either way.
  Statement add_origin(db,
                       "INSERT INTO moz_origins (prefix, host, frecency) VALUES (?1, ?2, 1) "
                       "ON CONFLICT DO UPDATE SET frecency = frecency + 1 RETURNING id");
  Statement find_place(db, "SELECT id FROM moz_places WHERE url = ?1");
  // The guid counts the rows already in moz_places, so places get "fixture00000", "fixture00001"
  // and so on. This satisfies the unique guid index.
  Statement add_place(db,
                      "INSERT INTO moz_places (url, title, rev_host, visit_count, hidden, typed, frecency, "
                      "last_visit_date, guid, foreign_count, url_hash, origin_id) "
                      "VALUES (?1, ?2, ?3, 0, 0, 0, 100, NULL, "
                      "printf('fixture%05d', (SELECT count(*) FROM moz_places)), 0, ?4, ?5) RETURNING id");
  // A new place starts with a NULL last_visit_date. SQLite's max with a NULL argument returns
  // NULL, so coalesce turns it into 0 first.
  Statement count_visit(db,
                        "UPDATE moz_places SET visit_count = visit_count + 1, "
                        "last_visit_date = max(coalesce(last_visit_date, 0), ?2) WHERE id = ?1");
  Statement add_visit(db,
                      "INSERT INTO moz_historyvisits (from_visit, place_id, visit_date, visit_type, session, "
                      "source, triggeringPlaceId) VALUES (0, ?1, ?2, 1, 0, 0, NULL)");
  exec(db, "BEGIN");
  for (const HistoryVisit& visit : visits) {
    std::int64_t time = microseconds(visit.time);
    std::int64_t place_id = visit.url ? find_place.bind(1, visit.url).run(-1) : -1;
    if (place_id < 0) {
      UrlParts parts = url_parts(visit.url);
      // The host is reversed character by character, and a "." is added when bound below.
      // "app.example.com" becomes "moc.elpmaxe.ppa.".
      std::string rev_host(parts.host.rbegin(), parts.host.rend());
      std::int64_t origin_id = add_origin.bind(1, parts.prefix).bind(2, parts.host).run();
      // std::hash is up to the standard library, so this value differs between toolchains.
      // Shifting a 64-bit size_t right by 16 leaves at most 48 bits, so the int64 is never
      // negative.
      std::int64_t url_hash = static_cast<std::int64_t>(std::hash<std::string>()(visit.url.value_or("")) >> 16);
      place_id = add_place.bind(1, visit.url)
                     .bind(2, parts.host)
                     .bind(3, rev_host + ".")
                     .bind(4, url_hash)
                     .bind(5, origin_id)
                     .run();
    }
    count_visit.bind(1, place_id).bind(2, time).run();
    add_visit.bind(1, place_id).bind(2, time).run();
  }
  exec(db, "COMMIT");
}

using AddVisits = void (*)(sqlite3*, const std::vector<HistoryVisit>&);

// Shared by both browsers. It removes old files, applies settings such as page_size before any
// table exists (SQLite fixes the page size once the file has content), and turns on WAL when asked
// or when wal_visits needs it. It then creates the schema and adds visits.
void write_history(const std::filesystem::path& file, const char* schema, const char* settings, bool wal, AddVisits add,
                   const std::vector<HistoryVisit>& visits, const std::vector<HistoryVisit>& wal_visits) {
  std::error_code ignored;
  // Removal errors are ignored, since most of these files are usually absent. A stale -wal or
  // -journal left beside the new file could otherwise be read along with it.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::filesystem::path old = file;
    // += appends to the file name itself, so History becomes History-wal rather than a new path
    // component.
    std::filesystem::remove(old += suffix, ignored);
  }
  Database db = open(file);
  exec(db.get(), settings);
  if (wal || !wal_visits.empty()) exec(db.get(), "PRAGMA journal_mode = WAL");
  exec(db.get(), schema);
  add(db.get(), visits);
  if (wal_visits.empty()) return;

  // Everything so far goes into the database file; what follows stays in
  // the -wal file, because nothing checkpoints it, not even the close.
  exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
  // An autocheckpoint limit of 0 turns off automatic checkpoints, so wal_visits cannot be moved
  // into the main file while they are added.
  sqlite3_wal_autocheckpoint(db.get(), 0);
  add(db.get(), wal_visits);
  int no_checkpoint_on_close = 1;
  // This must be set before db goes out of scope at the return, because closing the last
  // connection would otherwise checkpoint the -wal file.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, no_checkpoint_on_close, nullptr);
}

}  // namespace

void write_chrome_history(const std::filesystem::path& file, const std::vector<HistoryVisit>& visits,
                          const std::vector<HistoryVisit>& wal_visits) {
  // The string from chrome_schema() is a temporary. Its c_str stays valid until the end of this
  // full expression, which covers the whole write_history call.
  write_history(file, chrome_schema().c_str(), "PRAGMA page_size = 4096", false, add_chrome_visits, visits, wal_visits);
}

void write_firefox_places(const std::filesystem::path& file, const std::vector<HistoryVisit>& visits,
                          const std::vector<HistoryVisit>& wal_visits) {
  // Firefox always keeps places.sqlite in WAL mode, with large pages.
  write_history(file, kFirefoxSchema, "PRAGMA page_size = 32768", true, add_firefox_visits, visits, wal_visits);
}

// Writes visits rows spread over visits / 20 + 1 urls. With 100 visits there are 6 urls, and visit
// i goes to url 1 + i % 6. Visits start at first and are one second apart, each lasting 60
// seconds. Every urls row has a fixed visit_count of 20 and hosts repeat every 1000 urls.
void write_large_chrome_history(const std::filesystem::path& file, int visits, double first) {
  const std::string urls = std::to_string(visits / 20 + 1);
  const std::string first_time = std::to_string(microseconds(first) + kChromeEpochSeconds * 1000000);
  const std::string fill_urls = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + urls +
                                ") INSERT INTO urls (id, url, title, visit_count, last_visit_time) "
                                "SELECT i, 'https://app' || (i % 1000) || '.example.com/page/' || i, '', 20, 0 FROM n;";
  // The counter runs from 0 through visits - 1, which is exactly visits rows. For 100 that means i
  // = 0 to 99.
  const std::string fill_visits =
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(visits - 1) +
      ") INSERT INTO visits (url, visit_time, from_visit, transition, segment_id, visit_duration) "
      "SELECT 1 + i % " +
      urls + ", " + first_time + " + i * 1000000, 0, " + std::to_string(kPageTransitionLink) + ", 0, 60000000 FROM n;";
  // The rows go in before the indexes, which are then built in one pass;
  // the file is a fixture, so nothing is journaled or synced.
  const AddVisits none = [](sqlite3*, const std::vector<HistoryVisit>&) {};
  // This first pass only clears old files, sets the page size and creates meta, because the add
  // function does nothing. The bulk insert then runs on a second connection through run_sql.
  write_history(file, kChromeMetaTable, "PRAGMA page_size = 4096", false, none, {}, {});
  run_sql(file, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;" + std::string(chrome_visit_tables()) +
                    fill_urls + fill_visits + std::string(chrome_visit_indexes()) + kChromeOtherTables + "COMMIT;");
}

// Opens the file, creating it if it is missing, and runs any number of statements. It throws on
// the first failure and closes the file on return.
void run_sql(const std::filesystem::path& file, const std::string& sql) {
  Database db = open(file);
  exec(db.get(), sql);
}

}  // namespace trelm::testing
