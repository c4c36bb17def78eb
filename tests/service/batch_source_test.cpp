// Batch links: which kind a link is, what the listing requests ask, and how the pages are walked when the
// answers are broken. The walks run over loopback against the fake service's listings.
#include "service/batch_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/video_fixture.h"
#include "support/wbi_fixture.h"

namespace velmora {
namespace {

// Default-constructed hosts, which the cases below expect to be the public https addresses.
ServiceHosts public_hosts() { return ServiceHosts{}; }

// The cases are checked in table order against one classifier, so a text that fits two forms shows
// which form wins. For example, a search whose keyword holds "/video?tid=0" is still a search.
TEST(BatchLink, KindsAreTestedInOrderAndRewrittenWhereTheListingNeedsIt) {
    struct Case {
        std::string text;
        BatchKind kind;
        // Space homes and video tabs are rewritten to the video tab with the default query
        // appended; every other kind keeps the text.
        std::string link;  // the link the listing is made from (empty: the text itself)
        std::string detail = {};  // the identifier or the list number
    };
    const std::string home = "https://space.bilibili.com/123";
    const std::string query = "?tid=0&keyword=&order=pubdate";
    const Case cases[] = {
        {"https://www.bilibili.com/video/BV1Ab411c7Xy/?p=2", BatchKind::Video, "", "BV1Ab411c7Xy"},
        {home + "/favlist?fid=456&bvid=bv1ab411c7xy", BatchKind::Video, "", "bv1ab411c7xy"},
        {home + "/search/video?keyword=BV1Ab411c7Xy", BatchKind::Video, "", "BV1Ab411c7Xy"},
        {home + "/search/video?keyword=abc", BatchKind::SpaceSearch, ""},
        {"HTTPS://SPACE.BILIBILI.COM/123/SEARCH/VIDEO?KEYWORD=abc", BatchKind::SpaceSearch, ""},
        {home + "/video?tid=0&page=2&keyword=&order=pubdate", BatchKind::SpacePage, ""},
        {home + "/search/video?keyword=/video?tid=0", BatchKind::SpaceSearch, ""},  // the search form comes first
        {home + "/video", BatchKind::SpaceVideoTab, home + "/video" + query},
        {home + "/VIDEO", BatchKind::SpaceVideoTab, home + "/VIDEO" + query},
        {home + "/favlist?fid=456&ftype=create", BatchKind::Favourites, "", "456"},
        {"见 HTTPS://space.bilibili.com/1/FAVLIST?fid=789012345678901 收藏", BatchKind::Favourites, "",
         "789012345678901"},
        {home, BatchKind::SpaceHome, home + "/video" + query},
        {home + "?spm_id_from=333.1007.0.0", BatchKind::SpaceHome, home + "/video" + query},
        {"HTTPS://Space.Bilibili.COM/123?SPM_ID_FROM=x", BatchKind::SpaceHome, home + "/video" + query},
        {home + "/", BatchKind::Unknown, ""},
        {home + "?from=search", BatchKind::Unknown, ""},
        {home + "/dynamic", BatchKind::Unknown, ""},
        {home + "/favlist?fid=abc", BatchKind::Unknown, ""},
        {"https://space.bilibili.com/1234567890123456", BatchKind::Unknown, ""},  // 16 digits
        {"https://spaceXbilibili.com/123", BatchKind::Unknown, ""},             // the host's "." is a dot
        {"http://space.bilibili.com/123", BatchKind::Unknown, ""},              // not the configured address
        {"https://example.com/123/video", BatchKind::Unknown, ""},              // would list another host
        {"https://example.com/123/search/video?keyword=x", BatchKind::Unknown, ""},
        {"", BatchKind::Unknown, ""},
        {"BV1short", BatchKind::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const BatchLink link = classify_batch_link(c.text, public_hosts());
        EXPECT_EQ(link.kind, c.kind);
        // Unknown links have no link or detail to check, so only their kind is compared.
        if (c.kind == BatchKind::Unknown) continue;
        EXPECT_EQ(link.link, c.link.empty() ? c.text : c.link);
        // rewritten must be true exactly when the listing link differs from the typed text.
        EXPECT_EQ(link.rewritten, !c.link.empty());
        if (c.kind == BatchKind::Video) {
            EXPECT_EQ(link.bvid, c.detail);
        }
        if (c.kind == BatchKind::Favourites) {
            EXPECT_EQ(link.list_id, c.detail);
        }
    }
}

TEST(BatchLink, CollectionsSeriesAndWatchLaterAreKnownByTheirPages) {
    struct Case {
        std::string text;
        BatchKind kind;
        std::string owner = {};
        std::string list_id = {};
    };
    const std::string home = "https://space.bilibili.com/123";
    const Case cases[] = {
        {home + "/channel/collectiondetail?sid=77", BatchKind::Collection, "123", "77"},
        {home + "/channel/collectiondetail?sid=77&ctype=0", BatchKind::Collection, "123", "77"},
        {home + "/lists/77?type=season", BatchKind::Collection, "123", "77"},
        {home + "/lists/77?spm_id_from=333.1387&type=season", BatchKind::Collection, "123", "77"},
        {home + "/channel/seriesdetail?sid=88", BatchKind::Series, "123", "88"},
        {"HTTPS://SPACE.BILIBILI.COM/123/LISTS/88?TYPE=SERIES", BatchKind::Series, "123", "88"},
        {"https://www.bilibili.com/watchlater/#/list", BatchKind::WatchLater},
        {"https://www.bilibili.com/watchlater/list", BatchKind::WatchLater},
        {"https://www.bilibili.com/list/watchlater?spm_id_from=333.1007", BatchKind::WatchLater},
        // A video played from a list is the video.
        {"https://www.bilibili.com/list/watchlater?bvid=BV1Ab411c7Xy", BatchKind::Video},
        {home + "/lists/77?type=seasonal", BatchKind::Unknown},
        {home + "/lists/77", BatchKind::Unknown},
        {home + "/channel/collectiondetail?sid=x", BatchKind::Unknown},
        {"https://example.com/123/channel/collectiondetail?sid=7", BatchKind::Unknown},
        {"https://example.com/watchlater", BatchKind::Unknown},
        {"https://www.bilibili.com/watchlaterx", BatchKind::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const BatchLink link = classify_batch_link(c.text, public_hosts());
        EXPECT_EQ(link.kind, c.kind);
        // None of the kinds in this table has a space-listing form; they are listed through their
        // own requests.
        EXPECT_FALSE(listing_form(link.kind).has_value());
        if (c.kind == BatchKind::Collection || c.kind == BatchKind::Series) {
            EXPECT_EQ(link.owner, c.owner);
            EXPECT_EQ(link.list_id, c.list_id);
        }
    }
    // Collection pages are asked by page_num with 30 per page in reverse order. Page 2 gives
    // page_num=2&page_size=30, and a series page 1 gives pn=1&ps=30 with sort=desc.
    const BatchLink collection = classify_batch_link(home + "/lists/77?type=season", public_hosts());
    EXPECT_EQ(collection_address(collection, 2, public_hosts()),
              "https://api.bilibili.com/x/polymer/web-space/seasons_archives_list?mid=123&season_id=77"
              "&sort_reverse=true&page_num=2&page_size=30");
    const BatchLink series = classify_batch_link(home + "/lists/88?type=series", public_hosts());
    EXPECT_EQ(collection_address(series, 1, public_hosts()),
              "https://api.bilibili.com/x/series/archives?mid=123&series_id=88&only_normal=true&sort=desc&pn=1&ps=30");
}

// The scheme, host and port must all match the configured space host. Port 9999 and the public
// space host both fall to Unknown, while the listing request is built on the api host.
TEST(BatchLink, SpaceLinksFollowTheConfiguredHostsWithTheirPorts) {
    const ServiceHosts hosts{.api = "http://127.0.0.1:8081", .space = "http://127.0.0.1:8080"};
    EXPECT_EQ(classify_batch_link("http://127.0.0.1:8080/42", hosts).kind, BatchKind::SpaceHome);
    EXPECT_EQ(classify_batch_link("http://127.0.0.1:8080/42/favlist?fid=7", hosts).list_id, "7");
    EXPECT_EQ(classify_batch_link("https://space.bilibili.com/42", hosts).kind, BatchKind::Unknown);
    EXPECT_EQ(classify_batch_link("http://127.0.0.1:9999/42", hosts).kind, BatchKind::Unknown);
    EXPECT_EQ(space_listing_address("http://127.0.0.1:8080/42/video?tid=0&keyword=&order=pubdate",
                                    ListingForm::AllPages, hosts, 2),
              "http://127.0.0.1:8081/x/space/arc/search?mid=42&ps=30&tid=0&pn=2&keyword=&order=pubdate&jsonp=jsonp");
}

// A missing page leaves out pn. A given page, or a page= in a one-page link, puts pn right after
// tid. Anything typed is percent-escaped, so an incomplete escape like "%2" has its "%" sent as
// %25, and a link on a foreign host gives an empty address.
TEST(BatchLink, ListingRequestsAskTheQueryPartsInTheirOrder) {
    const std::string api = "https://api.bilibili.com/x/space/arc/search?";
    const std::string all = "https://space.bilibili.com/123/video?tid=0&keyword=&order=pubdate";
    struct Case {
        std::string link;
        ListingForm form;
        std::optional<std::int64_t> page;
        std::string address;
    };
    const Case cases[] = {
        {all, ListingForm::AllPages, std::nullopt, api + "mid=123&ps=30&tid=0&keyword=&order=pubdate&jsonp=jsonp"},
        {all, ListingForm::AllPages, 3, api + "mid=123&ps=30&tid=0&pn=3&keyword=&order=pubdate&jsonp=jsonp"},
        {"https://space.bilibili.com/123/search/video?keyword=k", ListingForm::Search, std::nullopt,
         api + "mid=123&ps=30&keyword=k&jsonp=jsonp"},
        {"https://space.bilibili.com/123/video?tid=0&page=2&keyword=&order=pubdate", ListingForm::OnePage,
         std::nullopt, api + "mid=123&ps=30&tid=0&pn=2&keyword=&order=pubdate&jsonp=jsonp"},
        {"https://space.bilibili.com/123/VIDEO?tid=0&keyword=&order=pubdate", ListingForm::OnePage, std::nullopt,
         api + "mid=123&ps=30&tid=0&keyword=&order=pubdate&jsonp=jsonp"},
        // What is typed stays inside its value: escaped where it would end the value, the query or the request.
        {"https://space.bilibili.com/123/search/video?keyword=a b#c/d?e\"中", ListingForm::Search, std::nullopt,
         api + "mid=123&ps=30&keyword=a%20b%23c%2Fd%3Fe%22%E4%B8%AD&jsonp=jsonp"},
        {"https://space.bilibili.com/123/search/video?keyword=%E4%B8%AD%2", ListingForm::Search, std::nullopt,
         api + "mid=123&ps=30&keyword=%E4%B8%AD%252&jsonp=jsonp"},
        {"https://space.bilibili.com/123/search/video?keyword=x\r\nHost: evil", ListingForm::Search, std::nullopt,
         api + "mid=123&ps=30&keyword=x%0D%0AHost%3A%20evil&jsonp=jsonp"},
        {"https://example.com/123/video?tid=0", ListingForm::OnePage, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(space_listing_address(c.link, c.form, public_hosts(), c.page), c.address);
    }
    EXPECT_EQ(favourites_address("456", 2, public_hosts()),
              "https://api.bilibili.com/x/v3/fav/resource/list?media_id=456&pn=2&ps=20&keyword=&order=mtime&type=0"
              "&tid=0&platform=web");
    // An identifier that is not all digits, or is empty, gives no address at all.
    EXPECT_EQ(favourites_address("45 6", 1, public_hosts()), "");
    EXPECT_EQ(favourites_address("", 1, public_hosts()), "");
}

// The walks, with a queueing function that records what it is given and fails for the identifiers named.
class ListingWalk : public ::testing::Test {
  protected:
    // The list of unreadable ids is captured by value, so the function outlives the argument.
    // Every id is recorded before the check, so queued_ holds the failed ids too.
    QueueVideo recorder(std::vector<std::string> unreadable = {}) {
        return [this, unreadable](const std::string& bvid) {
            queued_.push_back(bvid);
            return std::find(unreadable.begin(), unreadable.end(), bvid) == unreadable.end();
        };
    }
    // Both the api and the space host point at the fake service, so space links built by home()
    // are recognised and answered locally.
    ServiceHosts hosts() const {
        return ServiceHosts{
            .api = service_.base_url(), .space = service_.base_url(), .form = ApiForm::Original};
    }
    std::string home(int mid) const {
        return service_.base_url() + "/" + std::to_string(mid) + "/video?tid=0&keyword=&order=pubdate";
    }

    // Declared before listings_, which is given service_; members are built in declaration order,
    // so this order must stay.
    FakeService service_;
    ListingFixture listings_{service_};
    // One gate is shared by every walk in a test.
    ServiceGate gate_;
    std::vector<std::string> queued_;
};

TEST_F(ListingWalk, BrokenOrAbsurdSpaceAnswersStopTheWalkWithoutLoopingOn) {
    // The empty string stands for the count request, which is sent without pn; the walk then asks
    // pages from the last one down to page 1.
    const std::vector<std::string> ten = numbered_bvids(1, 10);
    struct Case {
        const char* name;
        Listing listing;
        std::vector<std::string> pages_asked;  // "" for the count request
        std::size_t queued;
        bool failed;
    };
    const FakeService::Answer not_json{.body = "<html>502 Bad Gateway</html>"};
    const FakeService::Answer refused{.body = R"({"code":-412,"message":"请求被拦截"})"};
    const FakeService::Answer cut{.body = R"({"code":0,"data":{"list":{"vlist":[{"bvid":"BV1Sp0000001"}]}}})",
                                  .cut_after = 20};
    const Case cases[] = {
        {"negative count", {.bvids = ten, .count = -5}, {""}, 0, true},
        {"count request not JSON", {.bvids = ten, .page_answers = {{1, not_json}}}, {""}, 0, true},
        {"count request refused", {.bvids = ten, .page_answers = {{1, refused}}}, {""}, 0, true},
        {"connection dropped on page 2 of 3", {.bvids = numbered_bvids(1, 65), .page_answers = {{2, cut}}},
         {"", "3", "2"}, 5, true},
        {"count of 90 for 10 videos", {.bvids = ten, .count = 90}, {"", "4", "3", "2", "1"}, 10, false},
    };
    // Each case serves its listing under a new mid, so no case reads an earlier one's answers.
    int mid = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests and queued ids are cleared so each case counts only its own.
        service_.clear_requests();
        queued_.clear();
        listings_.serve_space(mid, c.listing);
        const BatchOutcome outcome =
            queue_space_listing(home(mid++), ListingForm::AllPages, hosts(), gate_, "", recorder());
        EXPECT_EQ(listings_.asked("/x/space/arc/search", "pn"), c.pages_asked);
        EXPECT_EQ(queued_.size(), c.queued);
        EXPECT_EQ(outcome.queued, static_cast<int>(c.queued));
        EXPECT_EQ(outcome.listing_failed, c.failed);
    }
}

TEST_F(ListingWalk, AnAbsurdCountWalksAtMostTheMaximumOfPages) {
    // A count near the largest 64-bit value must not make the walk loop for ever or wrap; the page
    // count is capped.
    listings_.serve_space(7, {.bvids = numbered_bvids(1, 3), .count = 9000000000000000000});
    const BatchOutcome outcome =
        queue_space_listing(home(7), ListingForm::AllPages, hosts(), gate_, "", recorder());
    const std::vector<std::string> asked = listings_.asked("/x/space/arc/search", "pn");
    // One count request plus kMaxSpacePages pages: the second request is the highest page allowed,
    // and the walk still goes down to page 1.
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(kMaxSpacePages) + 1);
    EXPECT_EQ(asked[1], std::to_string(kMaxSpacePages));
    EXPECT_EQ(asked.back(), "1");
    EXPECT_EQ(outcome.queued, 3);  // only page 1 holds entries
    EXPECT_FALSE(outcome.listing_failed);
}

TEST_F(ListingWalk, UnreadableVideosAreCountedAndTheWalkGoesOn) {
    // 40 videos fill two pages. Ids 12 and 35 fail, but every id is still handed over: 40 seen, 38
    // queued and 2 failed, and the listing itself counts as read.
    listings_.serve_space(5, {.bvids = numbered_bvids(1, 40)});
    const BatchOutcome space = queue_space_listing(home(5), ListingForm::AllPages, hosts(), gate_, "",
                                                   recorder({numbered_bvid(35), numbered_bvid(12)}));
    EXPECT_EQ(queued_.size(), 40u);
    EXPECT_EQ(space.queued, 38);
    EXPECT_EQ(space.failed, 2);
    EXPECT_FALSE(space.listing_failed);

    queued_.clear();
    // Favourites pages hold 20, so 25 ids span two pages, and the failure of id 3 does not stop
    // page 1 or page 2.
    listings_.serve_favourites(9, {.bvids = numbered_bvids(1, 25)});
    const BatchOutcome list = queue_favourites("9", hosts(), gate_, "", recorder({numbered_bvid(3)}));
    EXPECT_EQ(queued_, numbered_bvids(1, 25));  // the rest of page 1 and page 2 too
    EXPECT_EQ(list.queued, 24);
    EXPECT_EQ(list.failed, 1);
}

TEST_F(ListingWalk, FavouritesPagesStopAtTheFirstFailureAndAtFiftyPages) {
    // The answer's JSON is cut off mid-array, so page 2 cannot be read.
    const FakeService::Answer not_json{.body = "{\"code\":0,\"data\":{\"medias\":["};
    listings_.serve_favourites(1, {.bvids = numbered_bvids(1, 45), .page_answers = {{2, not_json}}});
    BatchOutcome outcome = queue_favourites("1", hosts(), gate_, "", recorder());
    // Page 1's 20 ids are queued before page 2 fails, and no page after the failure is asked.
    EXPECT_EQ(listings_.asked("/x/v3/fav/resource/list", "pn"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(queued_, numbered_bvids(1, 20));
    EXPECT_TRUE(outcome.listing_failed);

    service_.clear_requests();
    queued_.clear();
    // 1200 ids would need 60 pages; the walk stops at 50 pages × 20 = 1000 ids and still counts as
    // a success.
    listings_.serve_favourites(2, {.bvids = numbered_bvids(1, 1200)});
    outcome = queue_favourites("2", hosts(), gate_, "", recorder());
    EXPECT_EQ(listings_.asked("/x/v3/fav/resource/list", "pn").size(), 50u);
    EXPECT_EQ(queued_, numbered_bvids(1, 1000));
    EXPECT_FALSE(outcome.listing_failed);
}

TEST_F(ListingWalk, AFavouritesPageClaimingMoreThanItWasAskedForIsTakenUpToTwenty) {
    std::string medias;
    for (int i = 1; i <= 500; ++i) medias += (i > 1 ? "," : "") + ("{\"bvid\":\"" + numbered_bvid(i) + "\"}");
    // Every page request, whatever its pn, gets the same answer with 500 entries.
    service_.answer("GET", "/x/v3/fav/resource/list",
                    {.body = R"({"code":0,"data":{"medias":[)" + medias + "]}}"});
    const BatchOutcome outcome = queue_favourites("3", hosts(), gate_, "", recorder());
    // Only the first 20 entries of each page are taken, and the walk runs to the page limit, so 20
    // × kMaxFavouritesPages ids are queued.
    EXPECT_EQ(outcome.queued, 20 * static_cast<int>(kMaxFavouritesPages));
    EXPECT_EQ(std::vector<std::string>(queued_.begin(), queued_.begin() + 20), numbered_bvids(1, 20));
}

// A private favourites list answers only its owner's session: without it -403, with it the list. Today's
// form sends the session beside the visitor cookies; the original form sends it as it stands.
TEST_F(ListingWalk, APrivateFavouritesListIsListedWithTheSession) {
    // The handler grants the list only when the Cookie header holds the owner's session. Page 1
    // then holds one video, and any later page has null medias and has_more false.
    service_.handle("GET", "/x/v3/fav/resource/list", [](const RecordedRequest& r) {
        if (r.header("Cookie").find("SESSDATA=owner") == std::string::npos) {
            return FakeService::Answer{.body = R"({"code":-403,"message":"访问权限不足","ttl":1,"data":null})"};
        }
        const bool first = query_value(r.target, "pn") == "1";
        return FakeService::Answer{
            .body = first ? R"({"code":0,"message":"0","data":{"info":{"id":5,"attr":1},"medias":[{"bvid":")" +
                                numbered_bvid(1) + R"("}],"has_more":false}})"
                          : R"({"code":0,"message":"0","data":{"medias":null,"has_more":false}})"};
    });
    WbiFixture wbi(service_);
    // Both forms must get the same result: refused without the session, and one video with it.
    for (const ApiForm form : {ApiForm::Original, ApiForm::Current}) {
        SCOPED_TRACE(form == ApiForm::Current ? "current" : "original");
        ServiceHosts hosts = this->hosts();
        hosts.form = form;
        hosts.requests_per_second = 0;
        queued_.clear();
        // An empty cookie gets -403, which fails the listing and queues nothing.
        EXPECT_TRUE(queue_favourites("5", hosts, gate_, "", recorder()).listing_failed);
        EXPECT_TRUE(queued_.empty());
        const BatchOutcome outcome = queue_favourites("5", hosts, gate_, "SESSDATA=owner; bili_jct=x", recorder());
        EXPECT_FALSE(outcome.listing_failed);
        EXPECT_EQ(queued_, std::vector<std::string>{numbered_bvid(1)});
    }
}

// Collections and series are listed newest first, page by page, until the count is reached or a page comes
// back short; each page is handed on as it is read.
TEST_F(ListingWalk, CollectionsAndSeriesAreListedNewestFirstPageByPage) {
    // Page size 30 unless given. Collection 77's 65 ids take pages 1–3 (30, 30 and 5), and series
    // 88's 30 ids take one page.
    listings_.serve_collection(77, {.bvids = numbered_bvids(1, 65)});
    listings_.serve_series(88, {.bvids = numbered_bvids(101, 130)});
    // The count claims 90, but the case below expects only pages 1 and 2 to be asked and all 10
    // ids to be listed.
    listings_.serve_collection(79, {.bvids = numbered_bvids(1, 10), .count = 90});  // a count beyond the entries
    // Lists the service pages by 20 whatever is asked.
    listings_.serve_series(89, {.bvids = numbered_bvids(201, 245), .page_size = 20});
    // 45 ids paged by 20 take three pages: 20, 20 and 5.
    listings_.serve_collection(80, {.bvids = numbered_bvids(301, 345), .page_size = 20});
    struct Case {
        BatchLink link;
        const char* path;
        const char* page_key;
        std::vector<std::string> pages;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {{.kind = BatchKind::Collection, .list_id = "77", .owner = "123"}, "/x/polymer/web-space/seasons_archives_list",
         "page_num", {"1", "2", "3"}, numbered_bvids(1, 65)},
        {{.kind = BatchKind::Series, .list_id = "88", .owner = "123"}, "/x/series/archives", "pn", {"1"},
         numbered_bvids(101, 130)},
        {{.kind = BatchKind::Collection, .list_id = "79", .owner = "5"}, "/x/polymer/web-space/seasons_archives_list",
         "page_num", {"1", "2"}, numbered_bvids(1, 10)},
        {{.kind = BatchKind::Series, .list_id = "89", .owner = "123"}, "/x/series/archives", "pn", {"1", "2", "3"},
         numbered_bvids(201, 245)},
        {{.kind = BatchKind::Collection, .list_id = "80", .owner = "123"}, "/x/polymer/web-space/seasons_archives_list",
         "page_num", {"1", "2", "3"}, numbered_bvids(301, 345)},
    };
    for (const Case& c : cases) {
        // The path and list id name the case in a failure.
        SCOPED_TRACE(c.path + (" " + c.link.list_id));
        service_.clear_requests();
        std::vector<std::string> listed;
        int pages = 0;
        // The visitor is handed each page as it is read and returns true to keep going; pages
        // counts those calls.
        const BatchOutcome outcome =
            list_batch_link(c.link, hosts(), gate_, "", [&](const std::vector<std::string>& bvids) {
                ++pages;
                listed.insert(listed.end(), bvids.begin(), bvids.end());
                return true;
            });
        EXPECT_FALSE(outcome.listing_failed);
        EXPECT_EQ(listings_.asked(c.path, c.page_key), c.pages);
        EXPECT_EQ(listed, c.listed);
        // Every page request must carry the link's owner as mid, once per page asked.
        EXPECT_EQ(listings_.asked(c.path, "mid"), std::vector<std::string>(c.pages.size(), c.link.owner));
    }

    // Read page by page (as a subscription's check does), the series of 45 paged by 20 ends on its third page.
    const BatchLink series{.kind = BatchKind::Series, .list_id = "89", .owner = "123"};
    std::vector<std::string> paged;
    // A fourth page is allowed so that a walk that misses the last-page mark on page 3 fails here
    // instead of stopping quietly.
    for (std::int64_t n = 1; n <= 4; ++n) {
        const BatchPage page = read_batch_page(series, n, hosts(), gate_, "");
        ASSERT_TRUE(page.read) << n;
        paged.insert(paged.end(), page.bvids.begin(), page.bvids.end());
        EXPECT_EQ(page.last, n == 3) << n;
        if (page.last) break;
    }
    EXPECT_EQ(paged, numbered_bvids(201, 245));

    // The visitor stops the walk: the pages after are not asked.
    service_.clear_requests();
    // A visitor returning false after page 1 must stop the walk before any further request.
    list_batch_link({.kind = BatchKind::Collection, .list_id = "77", .owner = "123"}, hosts(), gate_, "",
                    [](const std::vector<std::string>&) { return false; });
    EXPECT_EQ(listings_.asked("/x/polymer/web-space/seasons_archives_list", "page_num"),
              std::vector<std::string>{"1"});
}

// What the service refuses for this account ends with its reason; the watch-later list is not asked without a
// login, and is listed with the session.
TEST_F(ListingWalk, RefusedListsEndWithTheServicesReason) {
    const FakeService::Answer private_list{
        .body = R"({"code":-403,"message":"访问权限不足","ttl":1})", .content_type = "application/json"};
    // Page 2 of 40 is refused with -403. Page 1's 30 ids stay queued, and the service's message
    // becomes the refusal.
    listings_.serve_series(88, {.bvids = numbered_bvids(1, 40), .page_answers = {{2, private_list}}});
    BatchOutcome outcome = queue_batch_link({.kind = BatchKind::Series, .list_id = "88", .owner = "1"}, hosts(),
                                            gate_, "", recorder());
    EXPECT_EQ(queued_, numbered_bvids(1, 30));
    EXPECT_TRUE(outcome.listing_failed);
    EXPECT_EQ(outcome.refusal, "访问权限不足");

    listings_.serve_watch_later({.bvids = numbered_bvids(7, 9)});
    service_.clear_requests();
    queued_.clear();
    // A cookie without SESSDATA counts as no login: no request is sent and the refusal is the
    // fixed login message.
    outcome = queue_batch_link({.kind = BatchKind::WatchLater}, hosts(), gate_, "bili_jct=x", recorder());
    EXPECT_EQ(service_.request_count(), 0u);
    EXPECT_TRUE(queued_.empty());
    EXPECT_EQ(outcome.refusal, kWatchLaterNeedsLogin);

    outcome = queue_batch_link({.kind = BatchKind::WatchLater}, hosts(), gate_, "SESSDATA=me; bili_jct=x", recorder());
    EXPECT_FALSE(outcome.listing_failed);
    EXPECT_EQ(queued_, numbered_bvids(7, 9));
    // In the original form the cookie is sent exactly as given.
    EXPECT_EQ(service_.last_request().header("Cookie"), "SESSDATA=me; bili_jct=x");

    // A session the service no longer takes: its own word.
    listings_.serve_watch_later(
        {.page_answers = {{1, {.body = R"({"code":-101,"message":"账号未登录","ttl":1})"}}}});
    // A -101 answer passes the service's own message through as the refusal.
    outcome = queue_batch_link({.kind = BatchKind::WatchLater}, hosts(), gate_, "SESSDATA=old", recorder());
    EXPECT_EQ(outcome.refusal, "账号未登录");
}

// Today's form asks the collection through the gate, paced, with the session and the space as the page asking.
TEST_F(ListingWalk, TodaysFormAsksCollectionsWithTheSessionFromTheSpace) {
    // The wbi fixture is served on the same fake service for as long as the test runs.
    WbiFixture wbi(service_);
    listings_.serve_collection(77, {.bvids = numbered_bvids(1, 3)});
    ServiceHosts hosts = this->hosts();
    hosts.form = ApiForm::Current;
    hosts.requests_per_second = 0;
    const BatchOutcome outcome = queue_batch_link({.kind = BatchKind::Collection, .list_id = "77", .owner = "123"},
                                                  hosts, gate_, "SESSDATA=me", recorder());
    EXPECT_EQ(outcome.queued, 3);
    RecordedRequest asked;
    for (const RecordedRequest& r : service_.requests()) {
        // The last collection request is kept, so its headers are the ones checked.
        if (r.path() == "/x/polymer/web-space/seasons_archives_list") asked = r;
    }
    EXPECT_NE(asked.header("Cookie").find("SESSDATA=me"), std::string::npos);
    // The Referer is the owner's video tab on the space host, built from the link's owner.
    EXPECT_EQ(asked.header("Referer"), service_.base_url() + "/123/video");
}

// A video of a collection stands for the whole collection only when asked; a video of none stands for itself.
TEST_F(ListingWalk, AVideoStandsForItsCollectionOnlyWhenAsked) {
    VideoFixture videos(service_);
    // This video belongs to collection 55; the other belongs to none.
    videos.serve_details("BV1Co11ect1n", demo_details_answer({.bvid = "BV1Co11ect1n", .collection = 55},
                                                            service_.base_url()));
    videos.serve_details("BV1A1one0000", demo_details_answer({.bvid = "BV1A1one0000"}, service_.base_url()));
    // The collection's order is its own, so the whole-collection case expects this order and not
    // the order of the ids.
    listings_.serve_collection(55, {.bvids = {numbered_bvid(3), "BV1Co11ect1n", numbered_bvid(1)}});
    struct Case {
        std::string bvid;
        bool whole;
        std::vector<std::string> queued;
    };
    const Case cases[] = {
        {"BV1Co11ect1n", false, {"BV1Co11ect1n"}},
        {"BV1Co11ect1n", true, {numbered_bvid(3), "BV1Co11ect1n", numbered_bvid(1)}},
        {"BV1A1one0000", true, {"BV1A1one0000"}},
    };
    ServiceHosts hosts = this->hosts();
    // The video page is not served, so the details endpoint supplies the collection number.
    hosts.main_site = service_.base_url();  // the video's page is not served: the details endpoint answers
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bvid + (c.whole ? " whole" : ""));
        queued_.clear();
        BatchLink link = classify_batch_link(c.bvid, hosts);
        // whole_collection is set after classifying, and only a video that has a collection is
        // widened by it.
        link.whole_collection = c.whole;
        queue_batch_link(link, hosts, gate_, "", recorder());
        EXPECT_EQ(queued_, c.queued);
    }
}

}  // namespace
}  // namespace velmora
