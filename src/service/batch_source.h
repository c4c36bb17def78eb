#pragma once
// Batch sources: one link that stands for many videos (an uploader's space, one page of its listing, a search
// inside it, a favourites list, a collection, a series, the watch-later list). The link is recognised, turned
// into requests of the listing endpoints of the API host, and every video found is handed to the caller's
// queueing function.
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
    Collection,     // a space's collection (合集, the service's "season"), every page
    Series,         // a space's series (系列), every page
    WatchLater,     // the session's watch-later list (稍后再看)
    Bangumi,        // a bangumi or film season (番剧/影视), its episodes listed by their keys ("ep" and number)
    Unknown,
};

enum class ListingForm { OnePage, Search, AllPages };

struct BatchLink {
    BatchKind kind = BatchKind::Unknown;
    // The link the listing is made from. The video tab and space home kinds rewrite it: the window shows the
    // rewritten text in place of what was typed.
    std::string link{};
    bool rewritten = false;
    std::string bvid{};     // Video
    // Favourites, Collection, Series: the list's number; Bangumi: "ep", "ss" or "md" and its number.
    std::string list_id{};
    std::string owner{};    // Collection, Series: the number of the space they belong to
    // Video: the caller's choice to queue the whole collection the video belongs to (the video alone when it
    // belongs to none). Bangumi: an episode's link queues its whole season (the episode alone otherwise).
    bool whole_collection = false;
};

// Tests the kinds in order, the first that fits wins. The space links are those of the configured space host,
// the watch-later list's that of the main site; a listing link that would lead anywhere but the API host's
// listing endpoint is Unknown.
BatchLink classify_batch_link(std::string_view text, const ServiceHosts& hosts);

// The form a space kind is listed in; none for the other kinds.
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
// Page n (from 1) of a collection or a series, newest first; empty for a kind of neither or numbers that are
// not all digits.
std::string collection_address(const BatchLink& link, std::int64_t page, const ServiceHosts& hosts);

struct ListingPage {
    bool read = false;       // the answer came, parsed and said code 0
    std::int64_t count = 0;  // the space listing's, collection's or series' number of videos
    // The entries a collection's or series' page holds, as its answer says (the service may page by fewer than
    // asked); kCollectionPageSize when the answer does not say.
    std::int64_t size = 0;
    // The service's reason when it answered with a code other than 0 (no session, no right to the list);
    // empty when nothing came or the answer did not parse.
    std::string refusal;
    HttpError error = HttpError::none;  // the request's, when no answer came
    long status = 0;                    // the answer's HTTP status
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
// A collection's or series' page (at most its answer's page size, at most 100, entries are taken), the watch-later list (its
// one answer holds the whole list, at most kMaxWatchLaterEntries are taken).
ListingPage read_collection_page(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                                 const std::string& cookies);
ListingPage read_watch_later(const ServiceHosts& hosts, ServiceGate& gate, const std::string& cookies);

// Queues one video; true when the video was read and queued, false when it could not be read (it then stands
// in the list as unreadable).
using QueueVideo = std::function<bool(const std::string& bvid)>;

struct BatchOutcome {
    int queued = 0;               // videos read and queued
    int failed = 0;               // videos that could not be read; the walk went on past them
    bool listing_failed = false;  // a listing request failed or its answer was absurd; the walk stopped there
    std::string refusal{};        // the service's reason when it refused the listing for this account
    HttpError error = HttpError::none;  // the failed listing request's, when no answer came
    long status = 0;                    // the failed listing answer's HTTP status
};

// The reason the watch-later list is refused without asking when the session has no login in it.
inline constexpr const char* kWatchLaterNeedsLogin = "稍后再看需要登录";

// One page of a listing's videos, newest first; false stops the walk.
using PageVisitor = std::function<bool(const std::vector<std::string>& bvids)>;
// Lists a favourites list, a collection, a series or the watch-later list page by page, newest first, each page
// as soon as it is read; a video is one page of itself, and, when whole_collection is asked for and it belongs
// to a collection, the collection's pages instead. A season is read once and listed as one page of its episode
// keys in the season's order (an episode's link: that episode alone, unless whole_collection). The outcome
// tells only whether the listing failed and why; the space kinds are walked by queue_space_listing. Pages are
// walked until one comes back short or empty, or the announced count is reached, at most kMaxListingPages.
BatchOutcome list_batch_link(const BatchLink& link, const ServiceHosts& hosts, ServiceGate& gate,
                             const std::string& cookies, const PageVisitor& visit);

// Every page of a space from the last down (or the one page), each page's entries from its end; an unreadable
// video is counted and skipped. The pages walked are as many as the count announces, at most kMaxSpacePages.
BatchOutcome queue_space_listing(std::string_view link, ListingForm form, const ServiceHosts& hosts,
                                 ServiceGate& gate, const std::string& cookies, const QueueVideo& queue);
// Pages 1 to kMaxFavouritesPages of a favourites list until an empty one, entries in list order.
BatchOutcome queue_favourites(std::string_view list_id, const ServiceHosts& hosts, ServiceGate& gate,
                              const std::string& cookies, const QueueVideo& queue);
// Whatever the classified link stands for: the video (or its collection), the listing or the list, in the
// order the listing gives. Nothing for Unknown.
BatchOutcome queue_batch_link(const BatchLink& link, const ServiceHosts& hosts, ServiceGate& gate,
                              const std::string& cookies, const QueueVideo& queue);

// One page of what a link lists, newest first, as a subscription walks it.
struct BatchPage {
    bool read = false;                // the answer came, parsed and said code 0
    std::vector<std::string> bvids;   // the page's identifiers in the listing's order, empty ones left out
    std::string title;                // what the listing is called: the uploader's name, the list's title
    bool last = false;                // no page follows
    std::string refusal{};            // the service's reason when it refused a season; else empty
};
// Page n (from 1) of the link's listing, newest first: a space by date of publication, a favourites list by
// the time each video was put in. A page past the end is read, empty and last; a kind listed on one page has
// only page 1, a video is its own one entry, a collection or series is read page by page; any other kind (the
// watch-later list, a video standing for its whole collection) is read whole as its page 1. A season's page 1 is
// its episode keys, the latest episode first, and its title the season's.
BatchPage read_batch_page(const BatchLink& link, std::int64_t n, const ServiceHosts& hosts, ServiceGate& gate,
                          const std::string& cookies);

inline constexpr int kSpacePageSize = 30;
inline constexpr int kFavouritesPageSize = 20;
// A space of this many pages holds 30,000 videos; a count beyond is taken for a broken answer.
inline constexpr std::int64_t kMaxSpacePages = 1000;
inline constexpr std::int64_t kMaxFavouritesPages = 50;
inline constexpr int kCollectionPageSize = 30;
// The most entries a collection's or series' page is taken to hold, whatever its answer says.
inline constexpr int kMostCollectionPageSize = 100;
inline constexpr std::int64_t kMaxListingPages = 1000;
inline constexpr std::size_t kMaxWatchLaterEntries = 1000;

}  // namespace velmora
