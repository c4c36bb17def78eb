/*
 * Tests ServiceGate, which every service call here goes through. It signs listing requests with a
 * key fetched from /x/web-interface/nav, retries risk-control refusals after doubling pauses,
 * paces calls marked paced, and adds visitor cookies fetched once to sessions that lack them. The
 * fixture swaps the gate's clock: pauses land in waits_ instead of sleeping, and the wall time in
 * unix_seconds_ is moved by the test. on_waiting reports each pause in seconds to told_. The fake
 * service gets its signed and listing routes from WbiFixture and ListingFixture.
 */
#include "service/service_gate.h"

#include <gtest/gtest.h>

#include <atomic>

#include "service/batch_source.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/wbi_fixture.h"

namespace velmora {
namespace {

// The signed listing path; its unsigned original, /x/space/arc/search, must never be asked.
constexpr const char* kSignedListing = "/x/space/wbi/arc/search";

// The gate against the fake service in today's form, on a clock the test moves: pauses are recorded, not
// slept.
class Gate : public ::testing::Test {
  protected:
    // now always returns the same time point, so pacing must wait the full gap each turn.
    // unix_seconds supplies the wts value that signing uses.
    void SetUp() override {
        gate_.set_clock({.unix_seconds = [this] { return unix_seconds_.load(); },
                         .now = [] { return std::chrono::steady_clock::time_point{}; },
                         .wait = [this](std::chrono::milliseconds time) { waits_.push_back(time.count()); }});
        gate_.on_waiting([this](std::chrono::seconds pause) { told_.push_back(pause.count()); });
    }
    // Both api and space point at the fake. requests_per_second is 0 here, and only the pacing
    // test raises it.
    ServiceHosts hosts() const {
        return ServiceHosts{
            .api = service_.base_url(), .space = service_.base_url(), .requests_per_second = 0};
    }
    std::vector<RecordedRequest> requests_to(const std::string& path) const {
        std::vector<RecordedRequest> out;
        for (const auto& request : service_.requests()) {
            if (request.path() == path) out.push_back(request);
        }
        return out;
    }
    // Builds a space video link for mid on the fake's base URL and lists every page, accepting
    // every key.
    BatchOutcome list_space(int mid) {
        const std::string link =
            service_.base_url() + "/" + std::to_string(mid) + "/video?tid=0&keyword=&order=pubdate";
        return queue_space_listing(link, ListingForm::AllPages, hosts(), gate_, "",
                                   [](const std::string&) { return true; });
    }

    FakeService service_;
    WbiFixture wbi_{service_};
    ListingFixture listings_{service_};
    ServiceGate gate_;
    std::atomic<std::int64_t> unix_seconds_{1702204169};
    std::vector<long> waits_;  // milliseconds
    std::vector<long> told_;   // seconds
};

// 65 videos at ps=30 make three pages, so pages[1] is the request for pn=3.
TEST_F(Gate, SpaceListingIsSignedAsTheServiceChecksIt) {
    wbi_.serve_signed(kSignedListing, listings_.space_handler());
    listings_.serve_space(321, {.bvids = numbered_bvids(1, 65)});

    const BatchOutcome outcome = list_space(321);
    EXPECT_EQ(outcome.queued, 65);
    EXPECT_FALSE(outcome.listing_failed);

    const auto pages = requests_to(kSignedListing);
    ASSERT_EQ(pages.size(), 4u);  // the count, then pages 3, 2 and 1
    EXPECT_TRUE(wbi_.signed_now(pages[1].target));
    // Only the part up to "w_rid=" is fixed, because the signature value depends on the current
    // key; w_rid comes last, after wts.
    const std::string query = pages[1].target.substr(pages[1].target.find('?') + 1);
    const std::string expected =
        "dm_cover_img_str="
        "QU5HTEUgKEludGVsLCBNZXNhIEludGVsKFIpIFVIRCBHcmFwaGljcyA2MjAgKEtCTCBHVDIpLCBPcGVuR0wgNC42K"
        "Udvb2dsZSBJbmMuIChJbnRlbCk&dm_img_inter=%7B%22ds%22%3A%5B%5D%2C%22wh%22%3A%5B0%2C0%2C0%5D%2C%22of%22%3A"
        "%5B0%2C0%2C0%5D%7D&dm_img_list=%5B%5D&dm_img_str=V2ViR0wgMS4wIChPcGVuR0wgRVMgMi4wIENocm9taXVtKQ"
        "&keyword=&mid=321&order=pubdate&order_avoided=true&platform=web&pn=3&ps=30&web_location=1550101"
        "&wts=1702204169&w_rid=";
    EXPECT_EQ(query.substr(0, expected.size()), expected);
    // Asked as the space page asks it.
    EXPECT_EQ(pages[1].header("Referer"), service_.base_url() + "/321/video");
    EXPECT_EQ(pages[1].header("Origin"), service_.base_url());
    EXPECT_EQ(requests_to("/x/space/arc/search").size(), 0u);   // the original endpoint is not asked
    EXPECT_EQ(requests_to("/x/web-interface/nav").size(), 1u);  // the key is kept for the day
}

// After rotate_keys, signatures made with the old key are refused. The gate fetches the key once
// more and asks the same page again.
TEST_F(Gate, StaleKeyIsRefusedThenFetchedAgain) {
    wbi_.serve_signed(kSignedListing, listings_.space_handler());
    listings_.serve_space(5, {.bvids = numbered_bvids(1, 3)});
    EXPECT_EQ(list_space(5).queued, 3);

    wbi_.rotate_keys();
    service_.clear_requests();
    EXPECT_EQ(list_space(5).queued, 3);
    const auto pages = requests_to(kSignedListing);
    ASSERT_EQ(pages.size(), 3u);  // refused, the same again with the new key, page 1
    EXPECT_FALSE(wbi_.signed_now(pages[0].target));
    EXPECT_TRUE(wbi_.signed_now(pages[1].target));
    EXPECT_EQ(requests_to("/x/web-interface/nav").size(), 1u);
    EXPECT_TRUE(waits_.empty());  // a refused signature is no reason to pause

    // The next day the key is fetched again before it is refused.
    wbi_.rotate_keys();
    // Moves the fake clock one day (86400 seconds) past the stored key, so it is refetched before
    // use.
    unix_seconds_ += 86400;
    service_.clear_requests();
    EXPECT_EQ(list_space(5).queued, 3);
    EXPECT_EQ(requests_to(kSignedListing).size(), 2u);
    EXPECT_EQ(requests_to("/x/web-interface/nav").size(), 1u);
}

// Pauses start at 2000 ms and double. There are at most three retries, so four refusals end in
// failure after three waits.
TEST_F(Gate, RiskControlIsWaitedOutWithDoublingPauses) {
    struct Case {
        const char* name;
        int refusals;
        FakeService::Answer refusal;
        std::vector<long> waits;
        bool ok;
    };
    const FakeService::Answer code_412{.body = R"({"code":-412,"message":"请求被拦截"})"};
    const FakeService::Answer status_412{.status = 412, .body = "<html>blocked</html>"};
    const FakeService::Answer code_352{.body = R"({"code":-352,"message":"风控校验失败"})"};
    const Case cases[] = {
        {"no refusal", 0, code_412, {}, true},
        {"three -412 then an answer", 3, code_412, {2000, 4000, 8000}, true},
        {"four -412", 4, code_412, {2000, 4000, 8000}, false},
        {"HTTP 412 twice", 2, status_412, {2000, 4000}, true},
        {"-352 on an unsigned call", 1, code_352, {2000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        waits_.clear();
        told_.clear();
        service_.clear_requests();
        // The handler holds the counter through a shared pointer, so the count it decrements lives
        // as long as the handler. fetch_sub returns the old value: with 3, the answers for 3, 2
        // and 1 are refusals and the answer for 0 succeeds.
        auto left = std::make_shared<std::atomic<int>>(c.refusals);
        service_.handle("GET", "/x/web-interface/view", [left, refusal = c.refusal](const RecordedRequest&) {
            if (left->fetch_sub(1) > 0) return refusal;
            return FakeService::Answer{.body = R"({"code":0,"data":{"bvid":"BV1Ab411c7Xy"}})"};
        });
        const ApiAnswer answer =
            gate_.call(hosts(), {.path = "/x/web-interface/view", .params = {{"bvid", "BV1Ab411c7Xy"}}});
        EXPECT_EQ(answer.json.serialize_at("code") == "0", c.ok);
        EXPECT_EQ(waits_, c.waits);
        // One first request plus one per retry, with retries capped at three.
        EXPECT_EQ(requests_to("/x/web-interface/view").size(), std::min<std::size_t>(c.refusals, 3) + 1);
        std::vector<long> told;
        // told_ gets each pause in whole seconds, then a 0 when the call ends.
        for (long wait : c.waits) told.push_back(wait / 1000);
        if (!told.empty()) told.push_back(0);  // and the all-clear once the call ended
        EXPECT_EQ(told_, told);
    }
}

TEST_F(Gate, ListingsAndLookupsArePaced) {
    service_.answer("GET", "/x/web-interface/view", {.body = R"({"code":0})"});
    ServiceHosts paced = hosts();
    paced.requests_per_second = 3;
    for (int i = 0; i < 3; ++i) gate_.call(paced, {.path = "/x/web-interface/view", .paced = true});
    // The first paced call does not wait; the later two wait 333 and 666 ms because the fixed
    // clock never moves.
    gate_.call(paced, {.path = "/x/web-interface/view"});  // not a listing or lookup: not held back
    // The clock stands still: each turn comes a third of a second after the one before.
    EXPECT_EQ(waits_, (std::vector<long>{333, 666}));
}

// An empty session gets the visitor cookies. A session without buvid gets them appended after ";
// ". A session that already has buvid3 gets nothing added.
TEST_F(Gate, VisitorCookiesGoWithCallsOfSessionsWithoutThem) {
    service_.answer("GET", "/x/web-interface/view", {.body = R"({"code":0})"});
    const std::string visitor = "buvid3=" + WbiFixture::buvid3() + "; buvid4=" + WbiFixture::buvid4();
    const std::pair<std::string, std::string> cases[] = {
        {"", visitor},
        {"SESSDATA=abc; bili_jct=def", "SESSDATA=abc; bili_jct=def; " + visitor},
        {"SESSDATA=abc; buvid3=mine", "SESSDATA=abc; buvid3=mine"},
    };
    for (const auto& [session, sent] : cases) {
        gate_.call(hosts(), {.path = "/x/web-interface/view", .cookies = session});
        EXPECT_EQ(service_.last_request().header("Cookie"), sent) << session;
    }
    // The visitor values are fetched once and reused for all three calls.
    EXPECT_EQ(requests_to("/x/frontend/finger/spi").size(), 1u);  // asked once
}

}  // namespace
}  // namespace velmora
