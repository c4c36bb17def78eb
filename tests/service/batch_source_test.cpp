// Batch links: which kind a link is, what the listing requests ask, and how the pages are walked when the
// answers are broken. The walks run over loopback against the fake service's listings.
#include "service/batch_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/wbi_fixture.h"

namespace velmora {
namespace {

ServiceHosts public_hosts() { return ServiceHosts{}; }

TEST(BatchLink, KindsAreTestedInOrderAndRewrittenWhereTheListingNeedsIt) {
    struct Case {
        std::string text;
        BatchKind kind;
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
        if (c.kind == BatchKind::Unknown) continue;
        EXPECT_EQ(link.link, c.link.empty() ? c.text : c.link);
        EXPECT_EQ(link.rewritten, !c.link.empty());
        if (c.kind == BatchKind::Video) {
            EXPECT_EQ(link.bvid, c.detail);
        }
        if (c.kind == BatchKind::Favourites) {
            EXPECT_EQ(link.list_id, c.detail);
        }
    }
}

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
    EXPECT_EQ(favourites_address("45 6", 1, public_hosts()), "");
    EXPECT_EQ(favourites_address("", 1, public_hosts()), "");
}

// The walks, with a queueing function that records what it is given and fails for the identifiers named.
class ListingWalk : public ::testing::Test {
  protected:
    QueueVideo recorder(std::vector<std::string> unreadable = {}) {
        return [this, unreadable](const std::string& bvid) {
            queued_.push_back(bvid);
            return std::find(unreadable.begin(), unreadable.end(), bvid) == unreadable.end();
        };
    }
    ServiceHosts hosts() const {
        return ServiceHosts{
            .api = service_.base_url(), .space = service_.base_url(), .form = ApiForm::Original};
    }
    std::string home(int mid) const {
        return service_.base_url() + "/" + std::to_string(mid) + "/video?tid=0&keyword=&order=pubdate";
    }

    FakeService service_;
    ListingFixture listings_{service_};
    ServiceGate gate_;
    std::vector<std::string> queued_;
};

TEST_F(ListingWalk, BrokenOrAbsurdSpaceAnswersStopTheWalkWithoutLoopingOn) {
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
    int mid = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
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
    listings_.serve_space(7, {.bvids = numbered_bvids(1, 3), .count = 9000000000000000000});
    const BatchOutcome outcome =
        queue_space_listing(home(7), ListingForm::AllPages, hosts(), gate_, "", recorder());
    const std::vector<std::string> asked = listings_.asked("/x/space/arc/search", "pn");
    ASSERT_EQ(asked.size(), static_cast<std::size_t>(kMaxSpacePages) + 1);
    EXPECT_EQ(asked[1], std::to_string(kMaxSpacePages));
    EXPECT_EQ(asked.back(), "1");
    EXPECT_EQ(outcome.queued, 3);  // only page 1 holds entries
    EXPECT_FALSE(outcome.listing_failed);
}

TEST_F(ListingWalk, UnreadableVideosAreCountedAndTheWalkGoesOn) {
    listings_.serve_space(5, {.bvids = numbered_bvids(1, 40)});
    const BatchOutcome space = queue_space_listing(home(5), ListingForm::AllPages, hosts(), gate_, "",
                                                   recorder({numbered_bvid(35), numbered_bvid(12)}));
    EXPECT_EQ(queued_.size(), 40u);
    EXPECT_EQ(space.queued, 38);
    EXPECT_EQ(space.failed, 2);
    EXPECT_FALSE(space.listing_failed);

    queued_.clear();
    listings_.serve_favourites(9, {.bvids = numbered_bvids(1, 25)});
    const BatchOutcome list = queue_favourites("9", hosts(), gate_, "", recorder({numbered_bvid(3)}));
    EXPECT_EQ(queued_, numbered_bvids(1, 25));  // the rest of page 1 and page 2 too
    EXPECT_EQ(list.queued, 24);
    EXPECT_EQ(list.failed, 1);
}

TEST_F(ListingWalk, FavouritesPagesStopAtTheFirstFailureAndAtFiftyPages) {
    const FakeService::Answer not_json{.body = "{\"code\":0,\"data\":{\"medias\":["};
    listings_.serve_favourites(1, {.bvids = numbered_bvids(1, 45), .page_answers = {{2, not_json}}});
    BatchOutcome outcome = queue_favourites("1", hosts(), gate_, "", recorder());
    EXPECT_EQ(listings_.asked("/x/v3/fav/resource/list", "pn"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(queued_, numbered_bvids(1, 20));
    EXPECT_TRUE(outcome.listing_failed);

    service_.clear_requests();
    queued_.clear();
    listings_.serve_favourites(2, {.bvids = numbered_bvids(1, 1200)});
    outcome = queue_favourites("2", hosts(), gate_, "", recorder());
    EXPECT_EQ(listings_.asked("/x/v3/fav/resource/list", "pn").size(), 50u);
    EXPECT_EQ(queued_, numbered_bvids(1, 1000));
    EXPECT_FALSE(outcome.listing_failed);
}

TEST_F(ListingWalk, AFavouritesPageClaimingMoreThanItWasAskedForIsTakenUpToTwenty) {
    std::string medias;
    for (int i = 1; i <= 500; ++i) medias += (i > 1 ? "," : "") + ("{\"bvid\":\"" + numbered_bvid(i) + "\"}");
    service_.answer("GET", "/x/v3/fav/resource/list",
                    {.body = R"({"code":0,"data":{"medias":[)" + medias + "]}}"});
    const BatchOutcome outcome = queue_favourites("3", hosts(), gate_, "", recorder());
    EXPECT_EQ(outcome.queued, 20 * static_cast<int>(kMaxFavouritesPages));
    EXPECT_EQ(std::vector<std::string>(queued_.begin(), queued_.begin() + 20), numbered_bvids(1, 20));
}

// A private favourites list answers only its owner's session: without it -403, with it the list. Today's
// form sends the session beside the visitor cookies; the original form sends it as it stands.
TEST_F(ListingWalk, APrivateFavouritesListIsListedWithTheSession) {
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
    for (const ApiForm form : {ApiForm::Original, ApiForm::Current}) {
        SCOPED_TRACE(form == ApiForm::Current ? "current" : "original");
        ServiceHosts hosts = this->hosts();
        hosts.form = form;
        hosts.requests_per_second = 0;
        queued_.clear();
        EXPECT_TRUE(queue_favourites("5", hosts, gate_, "", recorder()).listing_failed);
        EXPECT_TRUE(queued_.empty());
        const BatchOutcome outcome = queue_favourites("5", hosts, gate_, "SESSDATA=owner; bili_jct=x", recorder());
        EXPECT_FALSE(outcome.listing_failed);
        EXPECT_EQ(queued_, std::vector<std::string>{numbered_bvid(1)});
    }
}

}  // namespace
}  // namespace velmora
