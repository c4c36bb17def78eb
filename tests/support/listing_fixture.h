#pragma once
// Uploader spaces and favourites lists, played by a FakeService: "/x/space/arc/search" answers the listing
// pages of the spaces served (paged by pn and ps, searched by keyword in the titles), "/x/v3/fav/resource/list"
// the pages of the lists (paged by pn and ps, an empty page after the last). Collections, series and the
// watch-later list answer at their endpoints in the shapes the service documents.
//
//   FakeService service;
//   VideoFixture videos(service);
//   ListingFixture listings(service);
//   listings.serve_space(123, {.bvids = numbered_bvids(1, 65)});
//   serve_listed_videos(videos, service, numbered_bvids(1, 65));   // each one readable, one part
//   listings.serve_favourites(9001, {.bvids = ...});
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/video_fixture.h"

namespace velmora {

struct Listing {
    std::vector<std::string> bvids{};  // newest first; an empty identifier stands for an entry without one
    std::vector<std::string> titles{};  // by entry; missing ones are "视频 " + the entry's number from 1
    std::string author = "测试UP主";  // a space's uploader, on each entry
    std::optional<std::int64_t> count{};  // the count a space announces; absent: the number of entries
    // The entries a collection's or series' page holds whatever is asked, as the service sometimes pages;
    // absent: the size asked.
    std::optional<std::int64_t> page_size{};
    // Pages answered with something else (refused, not JSON, cut off), by page number from 1.
    std::map<std::int64_t, FakeService::Answer> page_answers{};
};

class ListingFixture {
  public:
    explicit ListingFixture(FakeService& service);

    void serve_space(std::int64_t mid, Listing listing);
    // The space listing's answers, for serving at another path (today's signed one).
    FakeService::Handler space_handler() const;
    void serve_favourites(std::int64_t list_id, Listing listing);
    // A collection at "/x/polymer/web-space/seasons_archives_list" (by season_id, paged by page_num and
    // page_size; sort_reverse=true gives the newest first, else the collection's own order, oldest first) and a
    // series at "/x/series/archives" (by series_id, paged by pn and ps; sort=desc newest first, asc the other
    // way). page_answers stand for the pages asked.
    void serve_collection(std::int64_t season_id, Listing listing);
    void serve_series(std::int64_t series_id, Listing listing);
    // The watch-later list at "/x/v2/history/toview", all in one answer; -101 "账号未登录" without a SESSDATA
    // cookie. page_answers' page 1 stands for the answer.
    void serve_watch_later(Listing listing);

    // Of every listing request so far, the value of the query key, in order ("pn" of each space page asked).
    std::vector<std::string> asked(const std::string& path, const std::string& key) const;

  private:
    FakeService& service_;
    struct Shared {
        std::mutex mutex;
        std::map<std::int64_t, Listing> spaces;
        std::map<std::int64_t, Listing> favourites;
        std::map<std::int64_t, Listing> collections;
        std::map<std::int64_t, Listing> series;
        std::optional<Listing> watch_later;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// A short link of the service at /<code>: 302 to the target.
void serve_short_link(FakeService& service, const std::string& code, const std::string& target);

// "BV1Sp" followed by the number in seven digits: identifiers that are easy to tell apart in order.
std::string numbered_bvid(int number);
std::vector<std::string> numbered_bvids(int first, int last);

// Makes each video readable through the details endpoint alone (no page): one part, its own cid counting up,
// title "视频 <bvid>". Enough to queue it; serve_demo_video serves a video that also downloads.
void serve_listed_videos(VideoFixture& fixture, FakeService& service, const std::vector<std::string>& bvids,
                         long long first_cid = 70001);

// The text of a percent-encoded query value ("%E4%B8%AD" and "+" decoded).
std::string percent_decoded(const std::string& value);

}  // namespace velmora
