#include "pipeline/store_file.h"

#include <signal.h>

#include <cerrno>
#include <chrono>

namespace velmora {
namespace {

constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);
INSERT OR IGNORE INTO meta VALUES('stamp', 0);
CREATE TABLE IF NOT EXISTS owners(pid INTEGER PRIMARY KEY, heartbeat INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS videos(bvid TEXT PRIMARY KEY, document TEXT NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tasks(
  id INTEGER PRIMARY KEY, bvid TEXT NOT NULL, video TEXT, title TEXT NOT NULL, part TEXT NOT NULL,
  height TEXT NOT NULL, cid TEXT NOT NULL, episode INTEGER NOT NULL, kind TEXT NOT NULL, split INTEGER NOT NULL,
  chosen INTEGER, partner INTEGER NOT NULL, state TEXT NOT NULL, message TEXT NOT NULL, path TEXT NOT NULL,
  recorded INTEGER NOT NULL, total INTEGER NOT NULL, done INTEGER NOT NULL, owner INTEGER NOT NULL,
  stamp INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS subscriptions(
  id INTEGER PRIMARY KEY AUTOINCREMENT, link TEXT NOT NULL, kind TEXT NOT NULL, title TEXT NOT NULL,
  group_category INTEGER, group_uploader INTEGER, quality INTEGER, codec INTEGER, only_new INTEGER NOT NULL,
  added INTEGER NOT NULL, checked INTEGER, walked INTEGER NOT NULL, new_count INTEGER NOT NULL,
  listing_failed INTEGER NOT NULL,
  claim_owner INTEGER NOT NULL, claim_token INTEGER NOT NULL, claim_beat INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS subscription_items(
  subscription INTEGER NOT NULL, bvid TEXT NOT NULL, first_seen INTEGER NOT NULL, state TEXT NOT NULL,
  gone INTEGER NOT NULL, failures INTEGER NOT NULL, PRIMARY KEY(subscription, bvid)) WITHOUT ROWID;
)";

// What a store of an earlier version lacks; user_version counts the steps taken.
void migrate(sqlite3* db) {
    Statement version(db, "PRAGMA user_version");
    version.step();
    const std::int64_t at = version.number(0);
    version.reset();
    if (at < 1) {
        // The first version's table of seen items was never written; the subscriptions' tables replace it.
        exec(db, "DROP TABLE IF EXISTS seen; PRAGMA user_version = 1");
    }
    if (at < 2) {
        // A task's problem is kept as a value; a failure's reason of before stays readable as it was written.
        // Checked again inside the write lock: another process opening the same store may have taken the step.
        exec(db, "BEGIN IMMEDIATE");
        version.step();
        const bool due = version.number(0) < 2;
        version.reset();
        if (due) {
            exec(db,
                 "ALTER TABLE tasks ADD COLUMN problem TEXT NOT NULL DEFAULT ''; "
                 "ALTER TABLE tasks ADD COLUMN problem_code INTEGER NOT NULL DEFAULT 0; "
                 "ALTER TABLE tasks ADD COLUMN problem_other INTEGER NOT NULL DEFAULT 0; "
                 "ALTER TABLE tasks ADD COLUMN problem_detail TEXT NOT NULL DEFAULT ''; "
                 "UPDATE tasks SET problem = 'earlier', problem_detail = message, message = '' WHERE state IN "
                 "('lookup-failed', 'service-refused', 'start-failed', 'write-failed', 'disk-full', 'failed', "
                 "'merge-failed'); "
                 "PRAGMA user_version = 2");
        }
        exec(db, "COMMIT");
    }
}

}  // namespace

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool process_runs(std::int64_t pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

void exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        StoreError error{code, message != nullptr ? message : sqlite3_errstr(code)};
        sqlite3_free(message);
        throw error;
    }
}

sqlite3* open_store_file(const std::string& path) {
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (code != SQLITE_OK) {
        StoreError error{code, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
        sqlite3_close(db);
        throw error;
    }
    // Another process's short write is waited for rather than failed.
    sqlite3_busy_timeout(db, 10000);
    try {
        // Small pages and no index beyond the keys: each queued video is its own transaction, and every page it
        // touches is written whole.
        exec(db, "PRAGMA page_size = 1024");
        exec(db, "PRAGMA journal_mode = WAL");
        exec(db, "PRAGMA synchronous = NORMAL");
        // Fewer checkpoints: each one syncs and copies the pages that changed since the last.
        exec(db, "PRAGMA wal_autocheckpoint = 8192");
        exec(db, "PRAGMA foreign_keys = OFF");
        exec(db, kSchema);
        migrate(db);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    return db;
}

}  // namespace velmora
