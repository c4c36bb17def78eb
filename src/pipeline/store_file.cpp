#include "pipeline/store_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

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

// The download history and subscriptions are the user's own: no other local user reads them. SQLite gives its WAL
// files the store's own mode.
void keep_private(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    ::chmod(folder.c_str(), 0700);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    for (const char* tail : {"-wal", "-shm"}) ::chmod((path + tail).c_str(), 0600);
}

// The subscriptions and their items that the damaged store still gives, row by row, into the fresh one; the
// user's words for what could not be had, else for what came back.
std::string recover_subscriptions(const std::string& damaged, sqlite3* fresh) {
    sqlite3* old = nullptr;
    if (sqlite3_open_v2(damaged.c_str(), &old, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(old);
        return "订阅无法从中恢复";
    }
    int recovered = 0;
    bool rest_lost = false;
    std::vector<std::string> items_lost;
    std::vector<std::int64_t> ids;
    try {
        Statement rows(old, "SELECT id, link, kind, title, group_category, group_uploader, quality, codec, only_new, "
                            "added, checked, walked, new_count, listing_failed FROM subscriptions ORDER BY id");
        Statement insert(fresh, "INSERT OR REPLACE INTO subscriptions VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                                "?11, ?12, ?13, ?14, 0, 0, 0)");
        try {
            while (rows.step()) {
                for (int column = 0; column < 14; ++column) {
                    if (rows.is_null(column)) insert.bind_null(column + 1);
                    else if (column >= 1 && column <= 3) insert.bind(column + 1, rows.text(column));
                    else insert.bind(column + 1, rows.number(column));
                }
                insert.run();
                ids.push_back(rows.number(0));
                ++recovered;
            }
        } catch (const StoreError&) {
            rest_lost = true;  // the table's pages end here
        }
        for (const std::int64_t id : ids) {
            try {
                Transaction transaction(fresh);
                Statement items(old, "SELECT bvid, first_seen, state, gone, failures FROM subscription_items "
                                     "WHERE subscription = ?");
                items.bind(1, id);
                Statement add(fresh, "INSERT OR REPLACE INTO subscription_items VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
                while (items.step()) {
                    add.bind(1, id).bind(2, items.text(0)).bind(3, items.number(1)).bind(4, items.text(2));
                    add.bind(5, items.number(3)).bind(6, items.number(4)).run();
                }
                transaction.commit();
            } catch (const StoreError&) {
                items_lost.push_back("#" + std::to_string(id));
            }
        }
    } catch (const StoreError&) {
        rest_lost = true;  // no table to read at all
    }
    sqlite3_close(old);
    std::string words = "从中恢复了" + std::to_string(recovered) + "个订阅";
    if (rest_lost) words += ",其余订阅无法读取";
    if (!items_lost.empty()) {
        std::string names;
        for (const std::string& name : items_lost) names += (names.empty() ? "" : " ") + name;
        // Without its items a subscription takes everything it lists as new at its next check.
        words += ",订阅 " + names + " 已见过的视频无法恢复";
    }
    return words;
}

}  // namespace

std::string time_suffix() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool store_damaged(int code) {
    switch (code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_ERROR:  // a table of another shape
        case SQLITE_SCHEMA:
            return true;
        default:
            return false;
    }
}

std::string renew_store(const std::string& path, std::string& aside) {
    aside = path + ".damaged-" + time_suffix();
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    for (const char* tail : {"-wal", "-shm"}) std::filesystem::rename(path + tail, aside + tail, error);
    sqlite3* fresh = open_store_file(path);
    const std::string words = recover_subscriptions(aside, fresh);
    sqlite3_close(fresh);
    return words;
}

sqlite3* open_checked_store(const std::string& path, std::string& renewed) {
    sqlite3* db = nullptr;
    try {
        db = open_store_file(path);
        // A damaged page anywhere is found now, before either owner's table is trusted.
        Statement check(db, "PRAGMA quick_check(1)");
        if (!check.step() || check.text(0) != "ok") throw StoreError{SQLITE_CORRUPT, check.text(0)};
        return db;
    } catch (const StoreError& error) {
        sqlite3_close(db);
        if (!store_damaged(error.code)) throw;
        std::string aside;
        const std::string subscriptions = renew_store(path, aside);
        renewed = "存储库无法读取(" + error.what + ")，已移到 " + std::filesystem::path(aside).filename().string() +
                  "，下载列表从空开始；" + subscriptions;
    }
    return open_store_file(path);
}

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

namespace {

sqlite3* open_store_file_once(const std::string& path) {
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

}  // namespace

sqlite3* open_store_file(const std::string& path) {
    keep_private(path);
    // Two processes making or converting one new file: SQLite refuses the loser's schema or journal change at once
    // (its busy wait would deadlock there), so the whole opening is tried again until the winner is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        try {
            return open_store_file_once(path);
        } catch (const StoreError& error) {
            const int code = error.code & 0xff;
            if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace velmora
