/*
 * Keeps subscriptions and the videos each has listed in SQLite, with every use of the one
 * connection serialised by mutex_. Reads go through kColumns, which adds two counts per
 * subscription: its failed items and those failed at least as often as the try limit bound to ?1.
 * A check claims its subscription (pid, a random per-handle token and a heartbeat), beats while it
 * runs and releases it at the end; a claim whose process is gone or whose beat is a minute old can
 * be taken over. Check results and settled downloads go through write_items inside one
 * transaction, and failed claims or records leave SQLite's words in write_problem_ until one
 * succeeds.
 */
#include "pipeline/subscription_store.h"

#include <unistd.h>

#include <ctime>
#include <random>

#include "pipeline/store_file.h"

namespace velmora {
namespace {

// A claim whose heartbeat is this old: its holder hangs or has gone.
constexpr std::int64_t kClaimGoneMs = 60000;

// Columns 0 to 15 in the order read_subscription reads them. Every statement built on it must bind
// ?1 to the try limit, and it ends in "FROM subscriptions s " so that a WHERE or ORDER BY can be
// appended directly.
constexpr const char* kColumns =
    "SELECT s.id, s.link, s.kind, s.title, s.group_category, s.group_uploader, s.quality, s.codec, s.only_new, "
    "s.added, s.checked, s.new_count, s.listing_failed, s.walked, "
    "(SELECT count(*) FROM subscription_items i WHERE i.subscription = s.id AND i.state = 'failed'), "
    "(SELECT count(*) FROM subscription_items i WHERE i.subscription = s.id AND i.state = 'failed' AND i.failures >= ?1) "
    "FROM subscriptions s ";

// A NULL column becomes absent rather than 0, so an option never set keeps following the settings.
std::optional<std::int64_t> optional_number(const Statement& row, int column) {
    if (row.is_null(column)) return std::nullopt;
    return row.number(column);
}

// Option columns 4 to 7 may be NULL and then leave the option absent; for example, a NULL
// group_category leaves group_by_category unset, 0 gives false and 2 gives true.
Subscription read_subscription(const Statement& row) {
    Subscription s;
    s.id = row.number(0);
    s.link = row.text(1);
    s.kind = row.text(2);
    s.title = row.text(3);
    if (auto v = optional_number(row, 4)) s.options.group_by_category = *v != 0;
    if (auto v = optional_number(row, 5)) s.options.group_by_uploader = *v != 0;
    s.options.quality = optional_number(row, 6);
    if (auto v = optional_number(row, 7)) s.options.codec = static_cast<int>(*v);
    s.options.only_new = row.number(8) != 0;
    s.added_ms = row.number(9);
    s.checked_ms = optional_number(row, 10);
    s.new_count = static_cast<int>(row.number(11));
    s.listing_failed = row.number(12) != 0;
    s.walked = row.number(13) != 0;
    s.failures = static_cast<int>(row.number(14));
    s.given_up = static_cast<int>(row.number(15));
    return s;
}

// The counterpart of optional_number: an absent value is written as NULL, so reading it back gives
// absent again.
void bind_optional(Statement& statement, int at, std::optional<std::int64_t> value) {
    if (value) {
        statement.bind(at, *value);
    } else {
        statement.bind_null(at);
    }
}

// Booleans are stored as 1 or 0, while absent stays absent and is written as NULL by
// bind_optional.
std::optional<std::int64_t> as_number(std::optional<bool> value) {
    if (!value) return std::nullopt;
    return *value ? 1 : 0;
}

// The inverse of item_state_name over the four states; an unknown name gives nothing, and items()
// then skips that row.
std::optional<ItemState> item_state_from_name(const std::string& name) {
    for (const ItemState state : {ItemState::Skipped, ItemState::Pending, ItemState::Done, ItemState::Failed}) {
        if (name == item_state_name(state)) return state;
    }
    return std::nullopt;
}

// The low bit is set so the token is never 0, the value add and release write for an unclaimed
// row. The token tells apart two handles opened in the same process, which share a pid.
std::int64_t random_token() {
    std::random_device device;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(device()) << 31) ^ device()) | 1;
}

}  // namespace

// checked_ms is in milliseconds, so it is divided by 1000 before the conversion to local time;
// 1,700,000 ms becomes 1,700 s. The formatted text is 16 characters and fits the buffer.
std::string last_check_text(const Subscription& subscription) {
    if (!subscription.checked_ms) return "从未";
    const auto seconds = static_cast<std::time_t>(*subscription.checked_ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// These names are what the state column holds; the return after the switch covers values outside
// the enum.
const char* item_state_name(ItemState state) {
    switch (state) {
        case ItemState::Skipped: return "skipped";
        case ItemState::Pending: return "pending";
        case ItemState::Done: return "done";
        case ItemState::Failed: return "failed";
    }
    return "failed";
}

// A thrown StoreError gives null and overwrites problem with its reason; on success problem keeps
// whatever open_checked_store put there.
std::unique_ptr<SubscriptionStore> SubscriptionStore::open(const std::string& path, std::string& problem) {
    try {
        return std::unique_ptr<SubscriptionStore>(new SubscriptionStore(open_checked_store(path, problem)));
    } catch (const StoreError& error) {
        problem = "订阅库无法打开(" + error.what + ")";
        return nullptr;
    }
}

std::string SubscriptionStore::write_problem() {
    std::lock_guard lock(mutex_);
    return write_problem_;
}

// owner_ is the pid and token_ is drawn once per handle; claim, beat and release match on both.
SubscriptionStore::SubscriptionStore(sqlite3* db) : db_(db), owner_(::getpid()), token_(random_token()) {}

SubscriptionStore::~SubscriptionStore() { sqlite3_close(db_); }

// The new row starts with no title, never checked (checked NULL), not walked and unclaimed (owner
// and token 0). The id is read from the connection while mutex_ is still held, so no other add on
// this handle can come between the insert and the read.
std::optional<std::int64_t> SubscriptionStore::add(const std::string& link, const std::string& kind,
                                                   const SubscriptionOptions& options) {
    std::lock_guard lock(mutex_);
    try {
        Statement insert(db_,
                         "INSERT INTO subscriptions(link, kind, title, group_category, group_uploader, quality, codec, "
                         "only_new, added, checked, walked, new_count, listing_failed, claim_owner, claim_token, claim_beat) "
                         "VALUES(?1, ?2, '', ?3, ?4, ?5, ?6, ?7, ?8, NULL, 0, 0, 0, 0, 0, 0)");
        insert.bind(1, link).bind(2, kind);
        bind_optional(insert, 3, as_number(options.group_by_category));
        bind_optional(insert, 4, as_number(options.group_by_uploader));
        bind_optional(insert, 5, options.quality);
        bind_optional(insert, 6, options.codec);
        insert.bind(7, options.only_new ? 1 : 0).bind(8, now_ms());
        insert.run();
        return sqlite3_last_insert_rowid(db_);
    } catch (const StoreError&) {
        return std::nullopt;
    }
}

// Items go first and both deletes share one transaction. sqlite3_changes is read after the second
// delete, so the result tells only whether a subscriptions row existed.
bool SubscriptionStore::remove(std::int64_t id) {
    std::lock_guard lock(mutex_);
    try {
        Transaction transaction(db_);
        Statement(db_, "DELETE FROM subscription_items WHERE subscription = ?").bind(1, id).run();
        Statement(db_, "DELETE FROM subscriptions WHERE id = ?").bind(1, id).run();
        const bool removed = sqlite3_changes(db_) > 0;
        transaction.commit();
        return removed;
    } catch (const StoreError&) {
        return false;
    }
}

// On a StoreError the rows read so far are returned, which may be none.
std::vector<Subscription> SubscriptionStore::list() {
    std::lock_guard lock(mutex_);
    std::vector<Subscription> all;
    try {
        Statement rows(db_, (std::string(kColumns) + "ORDER BY s.id").c_str());
        rows.bind(1, kSubscriptionTries);
        while (rows.step()) all.push_back(read_subscription(rows));
    } catch (const StoreError&) {
    }
    return all;
}

std::optional<Subscription> SubscriptionStore::find(std::int64_t id) {
    std::lock_guard lock(mutex_);
    try {
        // The id takes ?2 because kColumns already uses ?1 for the try limit.
        Statement row(db_, (std::string(kColumns) + "WHERE s.id = ?2").c_str());
        row.bind(1, kSubscriptionTries).bind(2, id);
        if (row.step()) return read_subscription(row);
    } catch (const StoreError&) {
    }
    return std::nullopt;
}

// A missing row gives false with write_problem_ empty. Another holder blocks the claim only while
// its process runs and its beat is under 60 s old: pid 1234, alive, beating 30 s ago, blocks it;
// the same pid beating 70 s ago is taken over. A claim this handle already holds is taken again
// with a fresh beat.
bool SubscriptionStore::claim(std::int64_t id) {
    std::lock_guard lock(mutex_);
    write_problem_.clear();
    try {
        Transaction transaction(db_);
        Statement holder(db_, "SELECT claim_owner, claim_token, claim_beat FROM subscriptions WHERE id = ?");
        holder.bind(1, id);
        if (!holder.step()) return false;
        const std::int64_t owner = holder.number(0);
        const std::int64_t token = holder.number(1);
        const bool mine = owner == owner_ && token == token_;
        const bool held = owner != 0 && !mine && process_runs(owner) && now_ms() - holder.number(2) < kClaimGoneMs;
        holder.reset();
        if (held) return false;
        Statement(db_, "UPDATE subscriptions SET claim_owner = ?1, claim_token = ?2, claim_beat = ?3 WHERE id = ?4")
            .bind(1, owner_)
            .bind(2, token_)
            .bind(3, now_ms())
            .bind(4, id)
            .run();
        transaction.commit();
        write_problem_.clear();
        return true;
    } catch (const StoreError& error) {
        write_problem_ = error.what;
        return false;
    }
}

// Matches only a row this handle still holds, so after a takeover a late beat changes nothing.
// Errors are dropped.
void SubscriptionStore::beat(std::int64_t id) {
    std::lock_guard lock(mutex_);
    try {
        Statement(db_, "UPDATE subscriptions SET claim_beat = ?1 WHERE id = ?2 AND claim_owner = ?3 AND claim_token = ?4")
            .bind(1, now_ms())
            .bind(2, id)
            .bind(3, owner_)
            .bind(4, token_)
            .run();
    } catch (const StoreError&) {
    }
}

// Clears owner and token only while this handle holds the claim; a claim taken over stays with its
// new holder. claim_beat is left as it is, and claim ignores it once owner is 0.
void SubscriptionStore::release(std::int64_t id) {
    std::lock_guard lock(mutex_);
    try {
        Statement(db_, "UPDATE subscriptions SET claim_owner = 0, claim_token = 0 WHERE id = ?1 AND claim_owner = ?2 "
                       "AND claim_token = ?3")
            .bind(1, id)
            .bind(2, owner_)
            .bind(3, token_)
            .run();
    } catch (const StoreError&) {
    }
}

// Keyed by bvid. Rows whose state name is unknown are skipped, and a StoreError returns what was
// read before it.
std::map<std::string, SubscriptionItem> SubscriptionStore::items(std::int64_t id) {
    std::lock_guard lock(mutex_);
    std::map<std::string, SubscriptionItem> all;
    try {
        Statement rows(db_, "SELECT bvid, first_seen, state, gone, failures FROM subscription_items "
                            "WHERE subscription = ?");
        rows.bind(1, id);
        while (rows.step()) {
            const std::optional<ItemState> state = item_state_from_name(rows.text(2));
            if (!state) continue;
            all.emplace(rows.text(0), SubscriptionItem{.bvid = rows.text(0),
                                                       .first_seen_ms = rows.number(1),
                                                       .state = *state,
                                                       .gone = rows.number(3) != 0,
                                                       .failures = static_cast<int>(rows.number(4))});
        }
    } catch (const StoreError&) {
    }
    return all;
}

// On conflict only state, gone and failures change, so a video keeps the first_seen of its first
// listing. The caller holds mutex_ and has opened a transaction.
void SubscriptionStore::write_items(std::int64_t id, const std::vector<SubscriptionItem>& items) {
    Statement upsert(db_, "INSERT INTO subscription_items(subscription, bvid, first_seen, state, gone, failures) "
                          "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(subscription, bvid) DO UPDATE SET "
                          "state = excluded.state, gone = excluded.gone, failures = excluded.failures");
    for (const SubscriptionItem& item : items) {
        upsert.bind(1, id).bind(2, item.bvid).bind(3, item.first_seen_ms).bind(4, std::string(item_state_name(item.state)));
        upsert.bind(5, item.gone ? 1 : 0).bind(6, item.failures);
        upsert.run();
    }
}

// An empty title keeps the stored one, and max keeps walked at 1 once any check has read the
// listing to its end, even if a later check stops early.
bool SubscriptionStore::record_check(std::int64_t id, const std::vector<SubscriptionItem>& items,
                                     const std::string& title, int new_count, bool listing_failed, bool walked) {
    std::lock_guard lock(mutex_);
    try {
        Transaction transaction(db_);
        Statement check(db_, "UPDATE subscriptions SET title = CASE WHEN ?1 = '' THEN title ELSE ?1 END, "
                             "checked = ?2, new_count = ?3, listing_failed = ?4, walked = max(walked, ?5) WHERE id = ?6");
        check.bind(1, title).bind(2, now_ms()).bind(3, new_count).bind(4, listing_failed ? 1 : 0);
        check.bind(5, walked ? 1 : 0).bind(6, id).run();
        // Removed meanwhile: what it listed is not kept.
        if (sqlite3_changes(db_) == 0) return false;
        write_items(id, items);
        transaction.commit();
        write_problem_.clear();
        return true;
    } catch (const StoreError& error) {
        write_problem_ = error.what;
        return false;
    }
}

// An empty list returns true without touching the store or write_problem_. The existence check
// returns false before any write for a subscription that has been removed.
bool SubscriptionStore::record_items(std::int64_t id, const std::vector<SubscriptionItem>& items) {
    if (items.empty()) return true;
    std::lock_guard lock(mutex_);
    try {
        Transaction transaction(db_);
        Statement exists(db_, "SELECT 1 FROM subscriptions WHERE id = ?");
        exists.bind(1, id);
        if (!exists.step()) return false;
        exists.reset();
        write_items(id, items);
        transaction.commit();
        write_problem_.clear();
        return true;
    } catch (const StoreError& error) {
        write_problem_ = error.what;
        return false;
    }
}

}  // namespace velmora
