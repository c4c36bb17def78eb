#include "pipeline/subscription_check.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "foundation/regex.h"
#include "pipeline/store_file.h"

namespace velmora {

std::string subscription_kind(BatchKind kind) {
    switch (kind) {
        case BatchKind::Video:
        case BatchKind::Unknown: return {};
        case BatchKind::SpaceSearch: return "space-search";
        case BatchKind::SpacePage: return "space-page";
        case BatchKind::SpaceVideoTab: return "space-tab";
        case BatchKind::SpaceHome: return "space";
        case BatchKind::Favourites: return "favourites";
        case BatchKind::Collection: return "collection";
        case BatchKind::Series: return "series";
        case BatchKind::WatchLater: return "watch-later";
        case BatchKind::Bangumi: return "bangumi";
    }
    return {};
}

std::string subscription_address(std::string_view text, const ServiceHosts& hosts) {
    Regex space;
    space.execute(
        "^" + literal_pattern(hosts.space) + "/([0-9]{1,15})/video(?:\\?tid=0&keyword=&order=pubdate)?$", text);
    if (space.count() < 1) return std::string(text);
    return hosts.space + "/" + space.submatch(1, 1);
}

CheckOutcome check_subscription(SubscriptionStore& store, std::int64_t id, const ServiceHosts& hosts,
                                ServiceGate& gate, const std::string& cookies, const QueueVideo& queue) {
    CheckOutcome outcome;
    const std::optional<Subscription> subscription = store.find(id);
    if (!subscription || !store.claim(id)) return outcome;
    outcome.checked = true;
    const BatchLink link = classify_batch_link(subscription_address(subscription->link, hosts), hosts);
    std::map<std::string, SubscriptionItem> items = store.items(id);
    // Until a check has read the listing to its end, every page is read: a first walk that broke off goes on
    // where it stopped, and takes what it finds there as the first walk would.
    const bool first = !subscription->walked;

    // The claim's heartbeat, well within the time after which a claim counts as gone rather than at every page and
    // video: each beat is a write, and the queueing's own writes to the store wait behind it.
    auto last_beat = std::chrono::steady_clock::now();
    const auto beat = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_beat < std::chrono::seconds(5)) return;
        last_beat = now;
        store.beat(id);
    };

    const std::int64_t now = now_ms();
    std::vector<SubscriptionItem> changed;
    const auto take = [&](SubscriptionItem item) {
        beat();
        outcome.queued.push_back(item.bvid);
        if (queue(item.bvid)) {
            item.state = ItemState::Pending;
        } else {
            item.state = ItemState::Failed;
            ++item.failures;
            outcome.failed.push_back(item.bvid);
            if (item.failures >= kSubscriptionTries) outcome.given_up.push_back(item.bvid);
        }
        changed.push_back(item);
    };

    std::set<std::string> listed;
    std::string title;
    bool ended = false;
    if (subscription_kind(link.kind).empty()) {
        outcome.listing_failed = true;
    } else {
        for (std::int64_t n = 1; n <= kMaxSpacePages; ++n) {
            const BatchPage page = read_batch_page(link, n, hosts, gate, cookies);
            ++outcome.pages;
            beat();
            if (!page.read) {
                outcome.listing_failed = true;
                outcome.refusal = page.refusal;
                break;
            }
            if (n == 1) title = page.title;
            if (page.bvids.empty()) {
                ended = true;
                break;
            }
            // A page's new videos are queued as soon as it is read, in the listing's order, as a batch queues
            // them: the first check of a big list downloads while the rest of it is still being read.
            bool all_seen = true;
            for (const std::string& bvid : page.bvids) {
                if (!listed.insert(bvid).second) continue;
                if (items.contains(bvid)) continue;
                all_seen = false;
                ++outcome.new_count;
                SubscriptionItem item{.bvid = bvid, .first_seen_ms = now};
                if (first && subscription->options.only_new) {
                    item.state = ItemState::Skipped;
                    changed.push_back(item);
                } else {
                    take(item);
                }
            }
            if (page.last) {
                ended = true;
                break;
            }
            if (all_seen && !first) break;
        }
    }

    // Only a walk to the end knows what is no longer there; a video listed again is back.
    for (auto& [bvid, item] : items) {
        const bool missing = ended && !listed.contains(bvid);
        if (listed.contains(bvid) && item.gone) {
            item.gone = false;
            changed.push_back(item);
        } else if (missing && !item.gone) {
            item.gone = true;
            ++outcome.gone;
            changed.push_back(item);
        }
    }

    for (const auto& [bvid, item] : items) {
        if (item.state == ItemState::Failed && item.failures < kSubscriptionTries && !item.gone) take(item);
    }

    outcome.recorded = store.record_check(id, changed, title, outcome.new_count, outcome.listing_failed, ended);
    store.release(id);
    return outcome;
}

std::vector<std::string> settle_subscription(SubscriptionStore& store, std::int64_t id,
                                             const std::vector<DownloadTask>& tasks) {
    std::map<std::string, std::vector<const DownloadTask*>> by_video;
    for (const DownloadTask& task : tasks) by_video[task.bvid].push_back(&task);
    std::vector<SubscriptionItem> settled;
    std::vector<std::string> given_up;
    for (auto [bvid, item] : store.items(id)) {
        if (item.state != ItemState::Pending) continue;
        const auto found = by_video.find(bvid);
        if (found != by_video.end()) {
            const auto& of_video = found->second;
            if (std::any_of(of_video.begin(), of_video.end(), [](const DownloadTask* t) { return !is_final(t->state); }))
                continue;
            if (std::all_of(of_video.begin(), of_video.end(), [](const DownloadTask* t) { return is_complete(t->state); })) {
                item.state = ItemState::Done;
                settled.push_back(item);
                continue;
            }
        }
        item.state = ItemState::Failed;
        if (++item.failures >= kSubscriptionTries) given_up.push_back(bvid);
        settled.push_back(item);
    }
    store.record_items(id, settled);
    return given_up;
}

}  // namespace velmora
