#pragma once
// A check of one subscription: its listing read newest first until a page of videos seen before, the new ones
// (and those that failed, while they may be tried again) queued, and what came of it written to the store.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pipeline/download_task.h"
#include "pipeline/subscription_store.h"
#include "service/batch_source.h"

namespace velmora {

struct CheckOutcome {
    bool checked = false;          // false: another process checks it now, or it is gone
    bool listing_failed = false;   // a listing page could not be read; what came before it was taken
    std::string refusal;           // the service's reason, when it gave one for that page
    int pages = 0;                 // listing pages asked for
    int new_count = 0;             // videos listed for the first time
    std::vector<std::string> queued;    // new and retried videos queued now
    std::vector<std::string> failed;    // of those, the ones that could not be read
    std::vector<std::string> given_up;  // videos that failed for the last time they may be tried
    int gone = 0;                  // videos no longer listed, kept in the library
    bool recorded = false;         // the check's end went into the store
};

// Checks the subscription under its claim. The listing's pages are asked in order until one holds only videos
// seen before (or the listing ends); a walk to the end also tells which videos are no longer listed. New videos
// are queued as each page is read, in the listing's order (newest first); an only_new subscription queues none
// until its listing was once read to the end.
CheckOutcome check_subscription(SubscriptionStore& store, std::int64_t id, const ServiceHosts& hosts,
                                ServiceGate& gate, const std::string& cookies, const QueueVideo& queue);

// The pending videos of the subscription whose tasks have all ended: done when each ended complete, failed
// (one more failure) otherwise, or when the list no longer has a task of them. Returns the videos that failed
// for the last time.
std::vector<std::string> settle_subscription(SubscriptionStore& store, std::int64_t id,
                                             const std::vector<DownloadTask>& tasks);

// "space", "favourites", "collection"...: how the store spells a kind; empty for a link that is no listing.
std::string subscription_kind(BatchKind kind);

// The link a subscription keeps and follows: a space's home for the space's video tab and for the unpaged,
// unsearched listing that 解析下载 shows in place of either (a subscription of a space follows all of it);
// any other text as it is.
std::string subscription_address(std::string_view text, const ServiceHosts& hosts);

}  // namespace velmora
