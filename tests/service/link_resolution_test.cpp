// Links as pasted: several at once, av numbers looked up at the details endpoint, short links followed only to
// the service's own hosts. The short-link host is a fake service of its own, apart from the main site's.
#include "service/link_resolution.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demo_catalogue.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

TEST(SplitLinks, OneLinkALineBlanksAndEmptyLinesLeftOut) {
    EXPECT_EQ(split_links(" BV1Ab411c7Xy \r\n\r\n\tav170001\n https://b23.tv/x \n"),
              (std::vector<std::string>{"BV1Ab411c7Xy", "av170001", "https://b23.tv/x"}));
    EXPECT_EQ(split_links("https://space.bilibili.com/1"), std::vector<std::string>{"https://space.bilibili.com/1"});
    EXPECT_TRUE(split_links(" \n\r\n ").empty());
}

class Resolution : public ::testing::Test {
  protected:
    Resolution() {
        hosts_ = videos_.hosts();
        hosts_.short_link = short_.base_url();
        videos_.serve_details("BV1Ab411c7Xy",
                              demo_details_answer({.bvid = "BV1Ab411c7Xy", .aid = 170001}, service_.base_url()));
    }
    ResolvedLink resolve(const std::string& text) { return resolve_link(text, hosts_, gate_, ""); }

    FakeService service_;  // main site, API and space
    FakeService short_;    // the short-link host
    VideoFixture videos_{service_};
    ServiceHosts hosts_;
    ServiceGate gate_;
};

TEST_F(Resolution, AvNumbersLeadToTheirVideosPage) {
    struct Case {
        std::string text;
        std::string link;
        std::string refusal = {};
    };
    const std::string page = service_.base_url() + "/video/BV1Ab411c7Xy";
    const Case cases[] = {
        {"av170001", page},
        {"https://www.bilibili.com/video/AV170001/?p=2", page},
        {"看 av170001 吧", page},
        {"av99", "", "啥都木有"},
        {"favlist170001", "favlist170001"},  // not an av number: left to the kinds
        {"BV1Ab411c7Xy av5", "BV1Ab411c7Xy av5"},  // a BV identifier wins, nothing is asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        service_.clear_requests();
        const ResolvedLink resolved = resolve(c.text);
        EXPECT_EQ(resolved.link, c.link);
        EXPECT_EQ(resolved.refusal, c.refusal);
        if (c.link == page || !c.refusal.empty()) {
            ASSERT_EQ(service_.request_count(), 1u);
            EXPECT_EQ(service_.last_request().path(), "/x/web-interface/view");
        } else {
            EXPECT_EQ(service_.request_count(), 0u);
        }
    }
    EXPECT_TRUE(needs_lookup("av170001", hosts_));
    EXPECT_FALSE(needs_lookup("av170001 BV1Ab411c7Xy", hosts_));
    EXPECT_FALSE(needs_lookup(service_.base_url() + "/123", hosts_));
}

TEST_F(Resolution, ShortLinksAreFollowedOnlyToTheServicesOwnHosts) {
    const std::string video = service_.base_url() + "/video/BV1Ab411c7Xy?share_source=copy_web";
    serve_short_link(short_, "Ab1Cd2", video);
    serve_short_link(short_, "space", service_.base_url() + "/123/lists/77?type=season");
    serve_short_link(short_, "hop", short_.base_url() + "/Ab1Cd2");
    serve_short_link(short_, "loop", short_.base_url() + "/loop");
    serve_short_link(short_, "away", "https://example.com/video/BV1Ab411c7Xy");
    serve_short_link(short_, "lookalike", service_.base_url() + ".example.com/video/BV1Ab411c7Xy");
    serve_short_link(short_, "relative", "/video/BV1Ab411c7Xy");
    struct Case {
        std::string code;
        std::string link;
        std::string refusal = {};
    };
    const Case cases[] = {
        {"Ab1Cd2", video},
        {"space", service_.base_url() + "/123/lists/77?type=season"},
        {"hop", video},
        {"loop", "", "短链接无法打开"},
        {"away", "", "短链接指向站外地址,已拒绝: https://example.com/video/BV1Ab411c7Xy"},
        {"lookalike", "", "短链接指向站外地址,已拒绝: " + service_.base_url() + ".example.com/video/BV1Ab411c7Xy"},
        {"relative", "", "短链接指向站外地址,已拒绝: /video/BV1Ab411c7Xy"},
        {"gone", "", "短链接无法打开"},  // 404, no redirect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ResolvedLink resolved = resolve("【视频】 " + short_.base_url() + "/" + c.code + " 分享");
        EXPECT_EQ(resolved.link, c.link);
        EXPECT_EQ(resolved.refusal, c.refusal);
    }
    // Only the short-link host was asked: the place it leads to is the kinds' to list.
    EXPECT_EQ(service_.request_count(), 0u);
    EXPECT_TRUE(needs_lookup(short_.base_url() + "/Ab1Cd2", hosts_));
}

TEST_F(Resolution, AShortLinkToAnAvAddressLeadsToItsVideo) {
    serve_short_link(short_, "av", service_.base_url() + "/video/av170001?share_source=copy_web");
    serve_short_link(short_, "ep", service_.base_url() + "/bangumi/play/ep301");
    const ResolvedLink resolved = resolve(short_.base_url() + "/av");
    EXPECT_EQ(resolved.refusal, "");
    EXPECT_EQ(resolved.link, service_.base_url() + "/video/BV1Ab411c7Xy");
    EXPECT_EQ(service_.last_request().path(), "/x/web-interface/view");
    // An episode's page is a kind of its own: taken as it is.
    service_.clear_requests();
    EXPECT_EQ(resolve(short_.base_url() + "/ep").link, service_.base_url() + "/bangumi/play/ep301");
    EXPECT_EQ(service_.request_count(), 0u);
}

// Where the short-link host is the main site's and the space's (one server playing all of them), the links of
// the known kinds stand as they are; only a bare code is a short link.
TEST_F(Resolution, OnOneHostTheKnownKindsAreNoShortLinks) {
    hosts_.short_link = service_.base_url();
    hosts_.space = service_.base_url();
    serve_short_link(service_, "demo1", service_.base_url() + "/video/BV1Ab411c7Xy");
    for (const std::string path : {"/123", "/123/lists/77?type=season", "/watchlater/#/list", "/123/favlist?fid=9"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(resolve(service_.base_url() + path).link, service_.base_url() + path);
        EXPECT_FALSE(needs_lookup(service_.base_url() + path, hosts_));
    }
    EXPECT_EQ(service_.request_count(), 0u);
    EXPECT_EQ(resolve(service_.base_url() + "/demo1").link, service_.base_url() + "/video/BV1Ab411c7Xy");
    EXPECT_EQ(resolve(service_.base_url() + "/demo1/x").refusal, "");  // a deeper path is no short link
}

}  // namespace
}  // namespace velmora
