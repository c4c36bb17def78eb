#pragma once
// The store file (配置/velmora.db) as its tables' owners use it: one connection per owner, the schema made or
// brought up to date on opening, statements and transactions that turn SQLite's failures into StoreError.
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace velmora {

// A failed statement of a store that must be given up: the file is not what it should be.
struct StoreError {
    int code;
    std::string what;
};

std::int64_t now_ms();
// Local time for the names of files kept aside: 20261218-041500.
std::string time_suffix();

// True while the process runs (or runs under another user).
bool process_runs(std::int64_t pid);

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) { check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int at, std::int64_t value) {
        check(sqlite3_bind_int64(stmt_, at, value));
        return *this;
    }
    Statement& bind(int at, const std::string& value) {
        check(sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& bind_null(int at) {
        check(sqlite3_bind_null(stmt_, at));
        return *this;
    }
    // True while a row is there.
    bool step() {
        const int code = sqlite3_step(stmt_);
        if (code == SQLITE_ROW) return true;
        if (code != SQLITE_DONE) check(code);
        return false;
    }
    void run() {
        step();
        reset();
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(stmt_, column); }
    bool is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }

  private:
    void check(int code) const {
        if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE) throw StoreError{code, sqlite3_errmsg(db_)};
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

void exec(sqlite3* db, const char* sql);

// Rolls back unless committed, so a failed batch leaves the file as it was.
class Transaction {
  public:
    explicit Transaction(sqlite3* db, bool immediate = true) : db_(db) {
        exec(db, immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~Transaction() {
        if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        exec(db_, "COMMIT");
        done_ = true;
    }

  private:
    sqlite3* db_;
    bool done_ = false;
};

// Opens the file (made when missing, readable by its user alone, in a folder of the user's alone) in WAL mode with
// every table, a store of an earlier version brought up to date. Throws StoreError.
sqlite3* open_store_file(const std::string& path);

// The file is not a store this program can use, as opposed to one it may not or cannot reach now.
bool store_damaged(int code);

// Opens the store as open_store_file does, once its pages are checked. A damaged store goes aside with its WAL
// files (….damaged-<time>) and a fresh one takes its place, holding what can still be read of the damaged one's
// subscriptions; renewed then tells the user what happened to the file and to the subscriptions. Every owner of
// a table opens the store through here, so tasks and subscriptions share one fate. Throws StoreError.
sqlite3* open_checked_store(const std::string& path, std::string& renewed);

// Moves the damaged store at path aside and makes the fresh one (see open_checked_store); what the user must
// learn of the subscriptions, the name it went to in aside.
std::string renew_store(const std::string& path, std::string& aside);

}  // namespace velmora
