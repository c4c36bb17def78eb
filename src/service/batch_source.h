#pragma once
// Batch sources: one link that stands for many videos (an uploader's space, one page of its listing, a search
// inside it, a favourites list). The link is recognised, turned into requests of the listing endpoints of the
// API host, and every video found is handed to the caller's queueing function.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/service_hosts.h"
#include "service/service_gate.h"

namespace velmora {

enum class BatchKind {
    Video,          // a BV identifier anywhere in the text
    SpaceSearch,    // a search inside a space: one page
    SpacePage,      // one page of a space listing
    SpaceVideoTab,  // the space's video tab: one page, after the default query is appended
    Favourites,     // a favourites list, every page
    SpaceHome,      // the space itself: every page of its listing
    Unknown,
};

enum class ListingForm { OnePage, Search, AllPages };

struct BatchLink {
    BatchKind kind = BatchKind::Unknown;
    // The link the listing is made from. The video tab and space home kinds rewrite it: the window shows the
    // rewritten text in place of what was typed.
    std::string link;
    bool rewritten = false;
    std::string bvid;     // Video
    std::string list_id;  // Favourites: the list's number
};

// Tests the kinds in order, the first that fits wins. The space links are those of the configured space host;
// a listing link that would lead anywhere but the API host's listing endpoint is Unknown.
BatchLink classify_batch_link(std::string_view text, const ServiceHosts& hosts);

// The form a kind is listed in; none for Video, Favourites and Unknown.
std::optional<ListingForm> listing_form(BatchKind kind);

// The space listing request for a link, at the API host, in the original form; the current form asks the
// signed listing endpoint with the same keys, read back from it. page absent: the address without a page
// number (for every page, the request that tells the count). Every query value is percent-encoded where it
// needs to be, so nothing typed into the link can change what is asked. Empty when the link does not lead to
// the API host's listing endpoint.
std::string space_listing_address(std::string_view link, ListingForm form, const ServiceHosts& hosts,
                                  std::optional<std::int64_t> page = {});
// Page n (from 1) of a favourites list; empty for a list number that is not all digits.
std::string favourites_address(std::string_view list_id, std::int64_t page, const ServiceHosts& hosts);

struct ListingPage {
    bool read = false;       // the answer came, parsed and said code 0
    std::int64_t count = 0;  // the space listing's number of videos
    // The entries' identifiers by index, empty ones kept; a space page gives 30 (missing entries empty), a
    // favourites page its entries, at most the 20 a page is asked for.
    std::vector<std::string> bvids;
};
// Each reads the page at the address, in the hosts' form: the current form waits its turn at the gate, signs
// the space listing and sends the session (cookies), without which private lists and closed spaces refuse.
ListingPage read_space_page(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                            const std::string& cookies);
ListingPage read_favourites_page(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                                 const std::string& cookies);

// Queues one video; true when the video was read and queued, false when it could not be read (it then stands
// in the list as unreadable).
using QueueVideo = std::function<bool(const std::string& bvid)>;

struct BatchOutcome {
    int queued = 0;               // videos read and queued
    int failed = 0;               // videos that could not be read; the walk went on past them
    bool listing_failed = false;  // a listing request failed or its answer was absurd; the walk stopped there
};

// Every page of a space from the last down (or the one page), each page's entries from its end; an unreadable
// video is counted and skipped. The pages walked are as many as the count announces, at most kMaxSpacePages.
BatchOutcome queue_space_listing(std::string_view link, ListingForm form, const ServiceHosts& hosts,
                                 ServiceGate& gate, const std::string& cookies, const QueueVideo& queue);
// Pages 1 to kMaxFavouritesPages of a favourites list until an empty one, entries in list order.
BatchOutcome queue_favourites(std::string_view list_id, const ServiceHosts& hosts, ServiceGate& gate,
                              const std::string& cookies, const QueueVideo& queue);
// Whatever the classified link stands for: the video, the listing or the list. Nothing for Unknown.
BatchOutcome queue_batch_link(const BatchLink& link, const ServiceHosts& hosts, ServiceGate& gate,
                              const std::string& cookies, const QueueVideo& queue);

// One page of what a link lists, newest first, as a subscription walks it.
struct BatchPage {
    bool read = false;                // the answer came, parsed and said code 0
    std::vector<std::string> bvids;   // the page's identifiers in the listing's order, empty ones left out
    std::string title;                // what the listing is called: the uploader's name, the list's title
    bool last = false;                // no page follows
};
// Page n (from 1) of the link's listing, newest first: a space by date of publication, a favourites list by
// the time each video was put in. A page past the end is read, empty and last; a kind listed on one page has
// only page 1, and a video is its own one entry; any other kind is read whole as its page 1.
BatchPage read_batch_page(const BatchLink& link, std::int64_t n, const ServiceHosts& hosts, ServiceGate& gate,
                          const std::string& cookies);

inline constexpr int kSpacePageSize = 30;
inline constexpr int kFavouritesPageSize = 20;
// A space of this many pages holds 30,000 videos; a count beyond is taken for a broken answer.
inline constexpr std::int64_t kMaxSpacePages = 1000;
inline constexpr std::int64_t kMaxFavouritesPages = 50;

}  // namespace velmora
