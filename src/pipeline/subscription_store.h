#pragma once
// The subscriptions of a home folder and the videos each has listed, in the store file beside the tasks. Any
// process may open it; one subscription is checked by one process at a time (its claim: owner pid, a handle's
// token and a heartbeat, as the tasks are owned).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace velmora {

// How the videos of a subscription go into the library; absent values follow the settings.
struct SubscriptionOptions {
    std::optional<bool> group_by_category{};
    std::optional<bool> group_by_uploader{};
    std::optional<std::int64_t> quality{};  // the picture's quality code
    std::optional<int> codec{};             // 0 H.264, 1 H.265, 2 AV1
    // The first check only notes what is listed already; the videos published after it are downloaded.
    bool only_new = false;

    bool operator==(const SubscriptionOptions&) const = default;
};

struct Subscription {
    std::int64_t id = 0;
    std::string link;
    std::string kind;   // the link's kind as the store spells it ("space", "favourites" ...)
    std::string title;  // the listing's name, once a check has read it
    SubscriptionOptions options;
    std::int64_t added_ms = 0;
    std::optional<std::int64_t> checked_ms{};  // the last check's end; absent: never checked
    bool walked = false;        // a check has read the listing to its end once
    int new_count = 0;          // new videos found by the last check
    bool listing_failed = false;  // the last check could not read the listing to its end or its first seen page
    int failures = 0;           // videos whose download failed and did not come since
    int given_up = 0;           // of those, the ones tried as often as they may be
};

// When the subscription was last checked, in local time ("2026-12-16 04:30"), or "从未".
std::string last_check_text(const Subscription& subscription);

// What a video listed by a subscription has come to.
enum class ItemState {
    Skipped,  // listed before the first check of a subscription that takes only what comes after
    Pending,  // queued; its tasks have not all ended yet
    Done,     // its files came
    Failed,   // it could not be read or its download failed; tried again at the next check, up to the limit
};
const char* item_state_name(ItemState state);

struct SubscriptionItem {
    std::string bvid;
    std::int64_t first_seen_ms = 0;
    ItemState state = ItemState::Pending;
    bool gone = false;  // no longer listed; its files stay in the library
    int failures = 0;
};

// A failing video is queued at this many checks, then left for the user to see.
inline constexpr int kSubscriptionTries = 3;

class SubscriptionStore {
  public:
    // The store at path (made when missing); null, with the reason in problem, when it cannot be opened. A damaged
    // store is renewed as the task store's opening does it (store_file.h); problem then says so.
    static std::unique_ptr<SubscriptionStore> open(const std::string& path, std::string& problem);
    ~SubscriptionStore();
    SubscriptionStore(const SubscriptionStore&) = delete;
    SubscriptionStore& operator=(const SubscriptionStore&) = delete;

    // The new subscription's id; absent when the store could not be written.
    std::optional<std::int64_t> add(const std::string& link, const std::string& kind,
                                    const SubscriptionOptions& options);
    // Forgets the subscription and what it listed (the library keeps its files); false when there was none.
    bool remove(std::int64_t id);
    std::vector<Subscription> list();
    std::optional<Subscription> find(std::int64_t id);

    // Takes the subscription for a check: false while another process (or handle) holds it and beats.
    bool claim(std::int64_t id);
    // Keeps the claim fresh during a long check.
    void beat(std::int64_t id);
    void release(std::int64_t id);

    std::map<std::string, SubscriptionItem> items(std::int64_t id);
    // Writes the check's end in one transaction: the items changed or new, the title when one was read, the
    // time, the new count, whether the listing failed and whether it was read to its end.
    bool record_check(std::int64_t id, const std::vector<SubscriptionItem>& items, const std::string& title,
                      int new_count, bool listing_failed, bool walked);
    // Writes items whose downloads ended since.
    bool record_items(std::int64_t id, const std::vector<SubscriptionItem>& items);

    // SQLite's words for the last claim or record that could not be written (a full disk, a read-only file);
    // empty once one went in again.
    std::string write_problem();

  private:
    explicit SubscriptionStore(sqlite3* db);
    void write_items(std::int64_t id, const std::vector<SubscriptionItem>& items);  // connection held

    sqlite3* db_;
    const std::int64_t owner_;
    const std::int64_t token_;
    std::mutex mutex_;  // the connection
    std::string write_problem_;  // mutex_
};

}  // namespace velmora
