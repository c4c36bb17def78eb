/*
 * Implements the subscription commands on top of a SubscriptionStore that each command opens
 * through open_subscriptions. run_sync makes one DownloadRun and passes it to every sync_round,
 * then finishes it once after the last round. For each subscription, sync_round overrides
 * core.settings with that subscription's options, checks its listing, queues new videos through
 * the run and waits for them. It then reports, and restores the base settings after the loop.
 * Between rounds the injected pause waits the interval plus a random spread, and a false result
 * ends the loop.
 */
#include "cli/subscription_commands.h"

#include <memory>
#include <random>

#include "cli/download_run.h"
#include "cli/session_check.h"
#include "foundation/text.h"
#include "pipeline/subscription_check.h"
#include "pipeline/task_store.h"

namespace velmora {
namespace {

// A problem text is printed even when a store is still returned. Callers treat only a null store
// as failure.
std::unique_ptr<SubscriptionStore> open_subscriptions(std::FILE* err) {
    std::string problem;
    std::unique_ptr<SubscriptionStore> store = SubscriptionStore::open(store_path(), problem);
    if (!problem.empty()) std::fprintf(err, "%s\n", problem.c_str());
    return store;
}

// Unset optional flags and numbers are written as JSON null; only_new is always true or false. For
// example, quality 80 with nothing else set gives
// {"group_by_category":null,"group_by_uploader":null,"quality":80,"codec":null,"only_new":false}.
std::string options_json(const SubscriptionOptions& options) {
    const auto flag = [](std::optional<bool> value) { return value ? (*value ? "true" : "false") : "null"; };
    const auto number = [](auto value) { return value ? std::to_string(*value) : std::string("null"); };
    return std::string("{\"group_by_category\":") + flag(options.group_by_category) +
           ",\"group_by_uploader\":" + flag(options.group_by_uploader) + ",\"quality\":" + number(options.quality) +
           ",\"codec\":" + number(options.codec) + ",\"only_new\":" + (options.only_new ? "true" : "false") + "}";
}

// checked_ms is in milliseconds and last_check is written in whole seconds: 90500 becomes 90. A
// subscription never checked gets null.
std::string subscription_json(const Subscription& s) {
    return "{\"id\":" + std::to_string(s.id) + ",\"kind\":" + json_quote(s.kind) + ",\"title\":" +
           json_quote(s.title) + ",\"link\":" + json_quote(s.link) +
           ",\"last_check\":" + (s.checked_ms ? std::to_string(*s.checked_ms / 1000) : std::string("null")) +
           ",\"new_at_last_check\":" + std::to_string(s.new_count) + ",\"failures\":" + std::to_string(s.failures) +
           ",\"given_up\":" + std::to_string(s.given_up) +
           ",\"listing_failed\":" + (s.listing_failed ? "true" : "false") + ",\"options\":" + options_json(s.options) +
           "}";
}

// The subscription's own settings over the run's: grouping and coding.
Settings with_options(Settings settings, const SubscriptionOptions& options) {
    if (options.group_by_category) settings.group_by_category = *options.group_by_category;
    if (options.group_by_uploader) settings.group_by_uploader = *options.group_by_uploader;
    // Quality is not applied here. sync_round folds it, with the codec, into the stream number it
    // passes per video.
    if (options.codec) settings.codec = *options.codec;
    return settings;
}

// One check of every subscription asked for, each downloaded before the next is checked (its grouping and
// coding are the settings while its videos are laid out). 0 when all went well.
int sync_round(HeadlessCore& core, SubscriptionStore& store, DownloadRun& run, const std::vector<std::int64_t>& asked,
               std::FILE* err) {
    // No ids asked means every stored subscription. An id asked for but not found is reported and
    // counts as a failure.
    std::vector<std::int64_t> ids = asked;
    if (ids.empty()) {
        for (const Subscription& s : store.list()) ids.push_back(s.id);
    }
    const Settings base = core.settings.get();
    int failed = 0;
    bool came = false;
    for (const std::int64_t id : ids) {
        const std::optional<Subscription> subscription = store.find(id);
        if (!subscription) {
            std::fprintf(err, "没有订阅 #%lld\n", static_cast<long long>(id));
            ++failed;
            continue;
        }
        const Settings settings = with_options(base, subscription->options);
        // The download run reads core.settings while laying out files, so each subscription's
        // grouping and codec must be in place before its videos are queued.
        core.settings.set(settings);
        std::optional<std::int64_t> stream;
        // For example, quality 80 with codec 7 gives stream 7080. Without a quality the stream
        // stays empty.
        if (subscription->options.quality) stream = *subscription->options.quality + 1000 * settings.codec;
        // These counters are read before the check so that the differences afterwards count only
        // what this check caused.
        const int store_failures = run.store_failures();
        const int present_before = run.present_count();
        const CheckOutcome outcome =
            check_subscription(store, id, settings.hosts, core.service_gate, settings.cookies,
                               [&](const std::string& bvid) { return run.queue(bvid, stream); });
        // What was in the list or on disk already was not added now.
        const int present = run.present_count() - present_before;
        // An unchecked subscription with a write problem counts as a failure. Without one, another
        // process holds it, and it is skipped without counting.
        if (!outcome.checked) {
            if (const std::string problem = store.write_problem(); !problem.empty()) {
                std::fprintf(err, "订阅 #%lld 无法检查: 存储库无法写入(%s)\n", static_cast<long long>(id), problem.c_str());
                ++failed;
            } else {
                std::fprintf(err, "订阅 #%lld 正由另一个进程检查,这次跳过\n", static_cast<long long>(id));
            }
            continue;
        }
        // This blocks until the queued tasks end; settle_subscription then reads the session's
        // tasks as they finished.
        const std::vector<DownloadTask> finished = run.wait();
        std::vector<std::string> given_up = outcome.given_up;
        for (std::string& bvid : settle_subscription(store, id, core.session.tasks())) given_up.push_back(std::move(bvid));

        // If the subscription is no longer found, the copy read before the check is used for the
        // title.
        const Subscription after = store.find(id).value_or(*subscription);
        const std::string title = after.title.empty() ? after.link : after.title;
        // Videos the stores did not keep are not added: the next check would not know them.
        const bool unrecorded = !outcome.recorded || run.store_failing() || run.store_failures() != store_failures;
        std::string line = "订阅 #" + std::to_string(id) + " " + title + ": 新增" + std::to_string(outcome.new_count) +
                           "个视频,";
        if (unrecorded) {
            line += "存储库无法写入,没有记录";
            ++failed;
        } else {
            // Added is queued minus failed minus already present: 5 queued, 1 failed and 2 present
            // gives 2.
            line += "已添加" +
                    std::to_string(static_cast<int>(outcome.queued.size() - outcome.failed.size()) - present) + "个";
        }
        if (!outcome.failed.empty()) line += "," + std::to_string(outcome.failed.size()) + "个解析失败";
        if (outcome.gone > 0) line += "," + std::to_string(outcome.gone) + "个已失效(文件保留)";
        if (outcome.listing_failed) {
            line += ",列表读取失败" + (outcome.refusal.empty() ? "" : "(" + outcome.refusal + ")");
        }
        std::fprintf(err, "%s\n", line.c_str());
        for (const std::string& bvid : given_up)
            std::fprintf(err, "放弃: %s 已失败%d次,不再重试\n", bvid.c_str(), kSubscriptionTries);

        const int task_failures = run.report_failures(finished);
        // came becomes true once any round's finished tasks include one that did not fail. The
        // media server is then refreshed once, after all subscriptions.
        came = came || static_cast<int>(finished.size()) > task_failures;
        // Task failures, parse failures and a failed listing all add up here. The round still
        // returns only 0 or 1.
        failed += task_failures + static_cast<int>(outcome.failed.size()) + (outcome.listing_failed ? 1 : 0);
    }
    core.settings.set(base);
    if (came) refresh_media_server_after(core, err);
    return failed == 0 ? 0 : 1;
}

}  // namespace

// The generator is seeded once per thread. With every = 30 min, the tenth is 180000 ms and the
// spread lies in 0..179999 ms. A zero interval gives no spread.
std::chrono::milliseconds sync_spread(std::chrono::seconds every) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const auto tenth = std::chrono::duration_cast<std::chrono::milliseconds>(every) / 10;
    if (tenth.count() <= 0) return {};
    return std::chrono::milliseconds(std::uniform_int_distribution<std::int64_t>(0, tenth.count() - 1)(random));
}

// At most nine digits are read, so stoll cannot overflow and multiplying by 86400 fits in 64 bits.
// Digits left over fall into the unit and reject the text: "1234567890" leaves the unit "0". A
// bare number is minutes, so "45" gives 2700 s. "30s" is refused for being below 60.
std::optional<std::chrono::seconds> parse_interval(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::size_t digits = 0;
    while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    const std::string unit = text.substr(digits);
    const std::int64_t value = std::stoll(text.substr(0, digits));
    std::int64_t seconds = 0;
    if (unit.empty() || unit == "m" || unit == "min") seconds = value * 60;
    else if (unit == "h") seconds = value * 3600;
    else if (unit == "s") seconds = value;
    else if (unit == "d") seconds = value * 86400;
    else return std::nullopt;
    // The service is not asked more often than once a minute.
    if (seconds < 60) return std::nullopt;
    return std::chrono::seconds(seconds);
}

int run_subscribe(HeadlessCore& core, const SubscribeOptions& options, std::FILE* out, std::FILE* err) {
    const std::string address = subscription_address(options.link, core.settings.get().hosts);
    const BatchLink link = classify_batch_link(address, core.settings.get().hosts);
    const std::string kind = subscription_kind(link.kind);
    if (kind.empty()) {
        std::fprintf(err, "无法订阅此链接(只能订阅空间、收藏夹等列表): %s\n", options.link.c_str());
        return 1;
    }
    // "none", or any other word, sets both grouping flags false. With no group given, both stay
    // absent, so the settings' own grouping applies at sync time.
    SubscriptionOptions stored{.quality = options.quality, .codec = options.codec, .only_new = options.only_new};
    if (options.group) {
        stored.group_by_category = *options.group == "category" || *options.group == "both";
        stored.group_by_uploader = *options.group == "uploader" || *options.group == "both";
    }
    std::unique_ptr<SubscriptionStore> store = open_subscriptions(err);
    if (!store) return 1;
    // An empty result means the store did not save the subscription.
    const std::optional<std::int64_t> id = store->add(address, kind, stored);
    if (!id) {
        std::fprintf(err, "订阅无法保存: %s\n", address.c_str());
        return 1;
    }
    std::fprintf(out, "已订阅 #%lld: %s\n", static_cast<long long>(*id), address.c_str());
    return 0;
}

int run_unsubscribe(std::int64_t id, std::FILE* out, std::FILE* err) {
    std::unique_ptr<SubscriptionStore> store = open_subscriptions(err);
    if (!store) return 1;
    if (!store->remove(id)) {
        std::fprintf(err, "没有订阅 #%lld\n", static_cast<long long>(id));
        return 1;
    }
    std::fprintf(out, "已取消订阅 #%lld,已下载的文件保留\n", static_cast<long long>(id));
    return 0;
}

int run_subscriptions(bool json, std::FILE* out, std::FILE* err) {
    std::unique_ptr<SubscriptionStore> store = open_subscriptions(err);
    if (!store) return 1;
    const std::vector<Subscription> all = store->list();
    if (json) {
        // JSON mode prints one object per line with no header line.
        for (const Subscription& s : all) std::fprintf(out, "%s\n", subscription_json(s).c_str());
        return 0;
    }
    // Tab-separated: the titles' widths on a terminal are not their byte counts.
    std::fprintf(out, "ID\t类型\t标题\t上次检查\t上次新增\t失败\n");
    for (const Subscription& s : all) {
        const std::string title = s.title.empty() ? s.link : s.title;
        std::fprintf(out, "%lld\t%s\t%s\t%s\t%d\t%d\n", static_cast<long long>(s.id), s.kind.c_str(), title.c_str(),
                     last_check_text(s).c_str(), s.new_count, s.failures);
    }
    return 0;
}

int run_sync(HeadlessCore& core, const SyncOptions& options, const SyncPause& pause, std::FILE* out, std::FILE* err) {
    // A missing download folder ends the sync with status 2 before the store is opened.
    if (download_folder_missing(core.settings.get(), err)) return 2;
    std::unique_ptr<SubscriptionStore> store = open_subscriptions(err);
    if (!store) return 1;
    // A timer's run with a session the service refused fails where its status shows, whatever it fetched.
    const bool refused = session_refused(core, err);
    DownloadRun run(core, options.json, out, err);
    int code = sync_round(core, *store, run, options.ids, err);
    while (options.every) {
        // With every = 1 h the wait is 3600000 ms plus up to 359999 ms of spread. A stop during
        // the wait leaves code as the last round's result.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*options.every) + sync_spread(*options.every);
        if (!pause(wait)) break;
        code = sync_round(core, *store, run, options.ids, err);
    }
    run.finish();
    // A refused session overrides the rounds' status even when every round succeeded.
    return refused ? kSessionRefusedStatus : code;
}

}  // namespace velmora
