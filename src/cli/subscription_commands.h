#pragma once
// `velmora-cli subscribe`, `unsubscribe`, `subscriptions` and `sync`: listings kept in step with the library.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/headless_core.h"
#include "pipeline/subscription_store.h"

namespace velmora {

struct SubscribeOptions {
    std::string link;
    std::optional<std::string> group{};  // "none", "category", "uploader" or "both"; absent: the settings'
    std::optional<std::int64_t> quality{};
    std::optional<int> codec{};
    bool only_new = false;
};

struct SyncOptions {
    std::vector<std::int64_t> ids{};  // empty: every subscription
    bool json = false;                // one JSON object per finished task on standard output
    std::optional<std::chrono::seconds> every{};  // keep checking at this interval until stopped
};

// The pause between two rounds of `sync --every`; false when the wait was cut short by a stop.
using SyncPause = std::function<bool(std::chrono::milliseconds)>;

// A random share of the interval, below a tenth of it: instances started together drift apart.
std::chrono::milliseconds sync_spread(std::chrono::seconds every);

// "30m", "2h", "90s", "45" (minutes); absent for anything else or below a minute.
std::optional<std::chrono::seconds> parse_interval(const std::string& text);

// Each 0 when done, 1 when the link cannot be subscribed, the subscription does not exist or the store cannot be
// written.
int run_subscribe(HeadlessCore& core, const SubscribeOptions& options, std::FILE* out, std::FILE* err);
int run_unsubscribe(std::int64_t id, std::FILE* out, std::FILE* err);
// The table (or a JSON object per subscription); 1 when the store cannot be opened.
int run_subscriptions(bool json, std::FILE* out, std::FILE* err);
// The exit status of a sync whose stored session the service refused.
inline constexpr int kSessionRefusedStatus = 3;

// Checks the subscriptions once (or each round, pausing between), downloading what is new. 0 when every check
// read its listing and every task ended complete, else 1, of the last round; kSessionRefusedStatus when the
// service refused the stored session, whatever the rounds did.
int run_sync(HeadlessCore& core, const SyncOptions& options, const SyncPause& pause, std::FILE* out, std::FILE* err);

}  // namespace velmora
