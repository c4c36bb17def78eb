// Bangumi and films: which links name a season, how a season answer becomes one video of its episodes, how a
// media entry leads to its season, and the PGC stream list and its refusals, against fixtures shaped like the
// documented answers.
#include "service/pgc_season.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/batch_source.h"
#include "support/fake_service.h"
#include "support/season_fixture.h"
#include "support/video_fixture.h"
#include "support/wbi_fixture.h"

namespace velmora {
namespace {

TEST(BangumiLink, SeasonPagesAndBareNumbersAreBangumiLinks) {
    const ServiceHosts hosts;
    struct Case {
        std::string text;
        BatchKind kind;
        std::string reference;
    };
    const Case cases[] = {
        {"https://www.bilibili.com/bangumi/play/ep330001", BatchKind::Bangumi, "ep330001"},
        {"https://www.bilibili.com/bangumi/play/ss4501?from_spmid=666.25", BatchKind::Bangumi, "ss4501"},
        {"https://www.bilibili.com/bangumi/media/md28220001/", BatchKind::Bangumi, "md28220001"},
        {"看 https://www.bilibili.com/bangumi/play/ep7 这个", BatchKind::Bangumi, "ep7"},
        {"ep330001", BatchKind::Bangumi, "ep330001"},
        {"SS4501", BatchKind::Bangumi, "ss4501"},
        {"md28220001", BatchKind::Bangumi, "md28220001"},
        {"https://www.bilibili.com/bangumi/play/md5", BatchKind::Unknown,
         ""},  // a media entry has no play page
        {"https://www.bilibili.com/bangumi/media/ss5", BatchKind::Unknown, ""},
        {"https://www.bilibili.com/bangumi/play/ep", BatchKind::Unknown, ""},
        {"https://example.com/bangumi/play/ep5", BatchKind::Unknown, ""},  // another host
        {"ep12 ss3", BatchKind::Unknown, ""},
        {"ep1234567890123456", BatchKind::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const BatchLink link = classify_batch_link(c.text, hosts);
        EXPECT_EQ(link.kind, c.kind);
        if (c.kind == BatchKind::Bangumi) {
            EXPECT_EQ(link.list_id, c.reference);
        }
    }
}

class SeasonAnswers : public ::testing::Test {
  protected:
    SeasonAnswers() {
        hosts_.requests_per_second = 0;
        DemoSeason season{.episodes = demo_episodes(1, 3)};
        season.episodes[2].long_title = "";
        season.extras = {{.ep_id = 339999,
                          .cid = 9999,
                          .aid = 1,
                          .bvid = "BV1Pv0000001",
                          .title = "PV1",
                          .long_title = ""}};
        seasons_.serve_season(season);
    }

    FakeService service_;
    VideoFixture videos_{service_};
    SeasonFixture seasons_{service_};
    ServiceHosts hosts_ = videos_.hosts();
    ServiceGate gate_;
};

// Whichever of its numbers names it, the season is one video: its episodes are its parts in the season's
// order, extras left out, an episode without a long title named by its number.
TEST_F(SeasonAnswers, EpisodeSeasonAndMediaEntryAllReadTheSeasonAsOneVideo) {
    for (const std::string reference : {"ss4501", "ep330002", "md28220001"}) {
        SCOPED_TRACE(reference);
        const SeasonDocument read = read_season(reference, hosts_, gate_, "");
        ASSERT_TRUE(read.season.readable);
        EXPECT_TRUE(read.refusal.empty());
        const Json& document = read.season.document;
        EXPECT_EQ(document.get_text("data.bvid"), "ss4501");
        EXPECT_EQ(document.get_text("data.pgc_season_id"), "4501");
        EXPECT_EQ(document.get_text("data.title"), "演示番剧");
        EXPECT_EQ(document.get_text("data.tname"), "番剧");
        EXPECT_EQ(document.get_text("data.pubdate"), "1700000000");
        ASSERT_EQ(document.count("data.pages"), 3u);
        EXPECT_EQ(document.get_text("data.pages[0].part"), "第1集的标题");
        EXPECT_EQ(document.get_text("data.pages[2].part"), "第3话");
        EXPECT_EQ(document.get_text("data.pages[1].cid"), "9102");
        EXPECT_EQ(document.get_text("data.pages[1].ep_id"), "330002");
        EXPECT_EQ(document.get_text("data.pages[1].bvid"), "BV1Ep0000002");
        EXPECT_EQ(document.get_text("data.pages[1].duration"), "1");
        // The episode's own picture and air time (a week after the first).
        EXPECT_EQ(document.get_text("data.pages[1].first_frame"), service_.base_url() + "/pictures/cover.jpg");
        EXPECT_EQ(document.get_text("data.pages[1].pub_time"), "1700604800");
        EXPECT_EQ(episode_keys(document), (std::vector<std::string>{"ep330001", "ep330002", "ep330003"}));
    }
    // The media entry was asked once, by its number.
    std::vector<std::string> media;
    for (const RecordedRequest& r : service_.requests()) {
        if (r.path() == "/pgc/review/user") media.push_back(query_value(r.target, "media_id"));
    }
    EXPECT_EQ(media, std::vector<std::string>{"28220001"});
}

TEST_F(SeasonAnswers, ARefusalCarriesTheServicesCodeAndMessageToTheBatch) {
    seasons_.refuse_season(4501, -10403, "抱歉您所在地区不可观看！");
    const SeasonDocument read = read_season("ss4501", hosts_, gate_, "");
    EXPECT_FALSE(read.season.readable);
    EXPECT_EQ(read.refusal, "-10403 抱歉您所在地区不可观看！");
    EXPECT_EQ(read_season("md1", hosts_, gate_, "").refusal, "-404 啥都木有");  // no such media entry

    std::vector<std::string> queued;
    const BatchOutcome outcome =
        queue_batch_link(classify_batch_link(hosts_.main_site + "/bangumi/play/ep330001", hosts_), hosts_,
                         gate_, "", [&](const std::string& key) {
                             queued.push_back(key);
                             return true;
                         });
    EXPECT_TRUE(outcome.listing_failed);
    EXPECT_EQ(outcome.refusal, "-10403 抱歉您所在地区不可观看！");
    EXPECT_TRUE(queued.empty());
    const BatchPage page = read_batch_page(classify_batch_link("ss4501", hosts_), 1, hosts_, gate_, "");
    EXPECT_FALSE(page.read);
    EXPECT_EQ(page.refusal, "-10403 抱歉您所在地区不可观看！");
}

// An episode's link queues that episode, or its whole season when asked; a season or media link the season.
// A subscription's page is the whole season in its order, whatever the link names.
TEST_F(SeasonAnswers, LinksQueueEpisodeKeysAndASubscriptionPageListsTheWholeSeason) {
    struct Case {
        std::string link;
        bool whole;
        std::vector<std::string> queued;
    };
    const std::vector<std::string> all{"ep330001", "ep330002", "ep330003"};
    const Case cases[] = {
        {hosts_.main_site + "/bangumi/play/ep330002", false, {"ep330002"}},
        {hosts_.main_site + "/bangumi/play/ep330002", true, all},
        {hosts_.main_site + "/bangumi/play/ss4501", false, all},
        {"md28220001", false, all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        BatchLink link = classify_batch_link(c.link, hosts_);
        link.whole_collection = c.whole;
        std::vector<std::string> queued;
        const BatchOutcome outcome = queue_batch_link(link, hosts_, gate_, "", [&](const std::string& key) {
            queued.push_back(key);
            return true;
        });
        EXPECT_FALSE(outcome.listing_failed);
        EXPECT_EQ(queued, c.queued);

        const BatchPage first = read_batch_page(link, 1, hosts_, gate_, "");
        EXPECT_TRUE(first.read);
        EXPECT_TRUE(first.last);
        EXPECT_EQ(first.title, "演示番剧");
        EXPECT_EQ(first.bvids, all);
    }
}

// The PGC stream list is asked by episode and cid, unsigned, in the form the fetching calls for, and read as
// a video's stream list is read; a refusal keeps the service's code and message.
TEST_F(SeasonAnswers, StreamListIsAskedByEpisodeUnsignedAndReadAsAVideosList) {
    WbiFixture wbi(service_);
    struct Case {
        ApiForm form;
        bool apart;
        std::string fnval;
        std::string first_address;  // the path the first address leads to, data.dash.video[0] or data.durl[0]
    };
    const Case cases[] = {
        {ApiForm::Original, true, "16", "/streams/9102-80-avc.m4s"},
        {ApiForm::Current, true, "4048", "/streams/9102-120-hev.m4s"},
        {ApiForm::Original, false, "1", "/streams/9102-single.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fnval);
        ServiceHosts hosts = hosts_;
        hosts.form = c.form;
        service_.clear_requests();
        const Json answer = request_episode_streams(hosts, "330002", "9102", c.apart, "SESSDATA=s", gate_).json;
        EXPECT_EQ(answer.get_text("message"), "0");
        const std::string at = c.apart ? "data.dash.video[0].baseUrl" : "data.durl[0].url";
        EXPECT_EQ(answer.get_text(at), service_.base_url() + c.first_address);
        RecordedRequest asked;
        for (const RecordedRequest& r : service_.requests()) {
            if (r.path() == "/pgc/player/web/playurl") asked = r;
        }
        EXPECT_EQ(query_value(asked.target, "ep_id"), "330002");
        EXPECT_EQ(query_value(asked.target, "cid"), "9102");
        EXPECT_EQ(query_value(asked.target, "fnval"), c.fnval);
        EXPECT_EQ(query_value(asked.target, "w_rid"), "");
    }
    seasons_.refuse_streams(4501, -10403, "大会员专享限制");
    const Json refused = request_episode_streams(hosts_, "330002", "9102", true, "", gate_).json;
    EXPECT_TRUE(episode_clip_marks(refused).empty());
    EXPECT_EQ(refused.get_text("message"), "-10403 大会员专享限制");
    EXPECT_EQ(refused.count("data.dash.video"), 0u);
}

// An episode's opening and ending, as its stream answer marks them, whole seconds or not; other marks, empty
// or reversed stretches and marks of no known kind are left out.
TEST_F(SeasonAnswers, OpeningAndEndingMarksOfTheStreamAnswerAreReadInMilliseconds) {
    DemoSeason season{.episodes = demo_episodes(1, 2)};
    season.episodes[0].clips = {{"CLIP_TYPE_OP", 0, 89.5}, {"CLIP_TYPE_ED", 1290, 1380},
                                {"CLIP_TYPE_HE", 10, 20}, {"CLIP_TYPE_OP", 30, 30}};
    seasons_.serve_season(season);
    const Json answer = request_episode_streams(hosts_, "330001", "9101", true, "", gate_).json;
    EXPECT_EQ(episode_clip_marks(answer), (std::vector<Chapter>{{0, 89500, "片头"}, {1290000, 1380000, "片尾"}}));
    // Without marks, none.
    EXPECT_TRUE(episode_clip_marks(request_episode_streams(hosts_, "330002", "9102", true, "", gate_).json).empty());
}

}  // namespace
}  // namespace velmora
