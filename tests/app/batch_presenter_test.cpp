// The batch box of the download page as the window drives it: a link typed into 编辑框_解析下载 and a click of
// 解析下载 queue what the link stands for, with the session's rows, against the fake service's listings.
#include "app/batch_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/core.h"
#include "app/download_list_presenter.h"
#include "app/link_intake.h"
#include "app/window_handlers.h"
#include "foundation/run_detached.h"
#include "support/demo_catalogue.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kBox = "编辑框_解析下载";
constexpr const char* kButton = "按钮_解析下载";
constexpr const char* kSpacePath = "/x/space/arc/search";
constexpr const char* kFavouritesPath = "/x/v3/fav/resource/list";

using Notices = std::vector<std::pair<std::string, std::string>>;

class BatchBox : public ::testing::Test {
  protected:
    void SetUp() override {
        core.desktop.install(&desk_);
        load_control_defaults(form);
        core.settings_presenter.start();
        install_window_handlers(core);
        core.settings.update([this](Settings& s) {
            s.hosts = videos_.hosts();
            s.cookies = "SESSDATA=batch-test";  // listings go with it: closed spaces and private lists need it
            s.split_streams = false;
        });
    }
    void TearDown() override { ASSERT_TRUE(wait_until_idle()); }

    // Types the link, clicks 解析下载 and waits for the batch to end.
    void run_batch(const std::string& link) {
        notices_seen_ = desk_.notices().size();
        tasks_seen_ = core.session.tasks().size();
        form.set_text(kBox, link);
        ASSERT_TRUE(core.actions.click(kButton));
        ASSERT_TRUE(wait_until_idle());
        EXPECT_EQ(core.busy[kBusyBatch], 0);
    }
    std::string base() const { return service_.base_url(); }
    // The identifiers of the tasks the last batch added, in order.
    std::vector<std::string> queued() const {
        std::vector<std::string> bvids;
        const std::vector<DownloadTask> tasks = core.session.tasks();
        for (std::size_t i = tasks_seen_; i < tasks.size(); ++i) bvids.push_back(tasks[i].bvid);
        return bvids;
    }
    std::vector<std::string> targets(const std::string& path) const {
        std::vector<std::string> out;
        for (const RecordedRequest& request : service_.requests()) {
            if (request.path() == path) out.push_back(request.target);
        }
        return out;
    }
    // The notices since the last batch started by run_batch.
    Notices notices() const {
        Notices out;
        const auto all = desk_.notices();
        for (std::size_t i = notices_seen_; i < all.size(); ++i) out.emplace_back(all[i].text, all[i].kind);
        return out;
    }
    // A space of numbered videos, each readable, served as uploader `mid`.
    void serve_space(std::int64_t mid, Listing listing) {
        std::vector<std::string> readable;
        std::copy_if(listing.bvids.begin(), listing.bvids.end(), std::back_inserter(readable),
                     [](const std::string& bvid) { return !bvid.empty(); });
        serve_listed_videos(videos_, service_, readable);
        listings_.serve_space(mid, std::move(listing));
    }

    TempHome home_;
    FakeDesktop desk_;
    Core core;
    Form& form = core.form;
    FakeService service_;
    VideoFixture videos_{service_};
    ListingFixture listings_{service_};
    std::size_t notices_seen_ = 0;
    std::size_t tasks_seen_ = 0;
};

TEST_F(BatchBox, ASpaceHomeLinkQueuesEveryPageFromTheLastDownEachFromItsEnd) {
    std::vector<std::string> space = numbered_bvids(1, 65);
    space[9].clear();  // entries the service lists without an identifier are skipped
    space[64].clear();
    serve_space(123, {.bvids = space});

    run_batch(base() + "/123?spm_id_from=333.1007.0.0");

    EXPECT_EQ(form.text(kBox), base() + "/123/video?tid=0&keyword=&order=pubdate");
    const std::string asked = "/x/space/arc/search?mid=123&ps=30&tid=0&";
    EXPECT_EQ(targets(kSpacePath), (std::vector<std::string>{asked + "keyword=&order=pubdate&jsonp=jsonp",
                                                             asked + "pn=3&keyword=&order=pubdate&jsonp=jsonp",
                                                             asked + "pn=2&keyword=&order=pubdate&jsonp=jsonp",
                                                             asked + "pn=1&keyword=&order=pubdate&jsonp=jsonp"}));
    for (const RecordedRequest& request : service_.requests()) {
        if (request.path() == kSpacePath) {
            EXPECT_EQ(request.header("Cookie"), "SESSDATA=batch-test");
        }
    }
    std::vector<std::string> expected(space.rbegin(), space.rend());
    std::erase(expected, std::string());
    EXPECT_EQ(queued(), expected);
    EXPECT_EQ(form.row_count(download_list), 63);
    EXPECT_EQ(notices(), (Notices{{"任务添加完成", "完成"}}));
    // The desktop hears of it too, for a window in the tray.
    ASSERT_EQ(desk_.notifications().size(), 1u);
    EXPECT_EQ(desk_.notifications()[0].text, "任务已添加");
    EXPECT_EQ(desk_.notifications()[0].kind, "任务添加完成");
}

TEST_F(BatchBox, AFavouritesListIsQueuedInListOrderUntilAnEmptyPage) {
    const std::vector<std::string> list = numbered_bvids(101, 145);
    serve_listed_videos(videos_, service_, list);
    listings_.serve_favourites(9001, {.bvids = list});

    run_batch(base() + "/123/favlist?fid=9001&ftype=create");

    EXPECT_EQ(listings_.asked(kFavouritesPath, "pn"), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(targets(kFavouritesPath).front(),
              "/x/v3/fav/resource/list?media_id=9001&pn=1&ps=20&keyword=&order=mtime&type=0&tid=0&platform=web");
    EXPECT_EQ(queued(), list);
    EXPECT_EQ(form.text(kBox), base() + "/123/favlist?fid=9001&ftype=create");  // not rewritten
    EXPECT_EQ(notices(), (Notices{{"任添加收藏夹完成", "完成"}}));
}

TEST_F(BatchBox, OnePageLinksAskOnceAndQueueThatPageFromItsEnd) {
    std::vector<std::string> titles;
    for (int i = 1; i <= 40; ++i) titles.push_back(i % 10 == 3 ? "小猫 " + std::to_string(i) : "视频");
    serve_space(77, {.bvids = numbered_bvids(1, 40), .titles = titles});
    const auto reversed = [](int first, int last) {
        std::vector<std::string> bvids = numbered_bvids(first, last);
        std::reverse(bvids.begin(), bvids.end());
        return bvids;
    };
    struct Case {
        std::string link;
        std::string box_after;  // empty: as typed
        std::string target;
        std::vector<std::string> queued;
    };
    const std::string space = base() + "/77";
    const std::string asked = "/x/space/arc/search?mid=77&ps=30&";
    const Case cases[] = {
        {space + "/search/video?keyword=小猫", "", asked + "keyword=%E5%B0%8F%E7%8C%AB&jsonp=jsonp",
         {numbered_bvid(33), numbered_bvid(23), numbered_bvid(13), numbered_bvid(3)}},
        {space + "/video?tid=0&page=2&keyword=&order=pubdate", "",
         asked + "tid=0&pn=2&keyword=&order=pubdate&jsonp=jsonp", reversed(31, 40)},
        {space + "/VIDEO", space + "/VIDEO?tid=0&keyword=&order=pubdate",
         asked + "tid=0&keyword=&order=pubdate&jsonp=jsonp", reversed(1, 30)},
    };
    std::set<std::string> in_list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        service_.clear_requests();
        run_batch(c.link);
        EXPECT_EQ(form.text(kBox), c.box_after.empty() ? c.link : c.box_after);
        EXPECT_EQ(targets(kSpacePath), std::vector<std::string>{c.target});
        // A video an earlier link put in the list gets no second row.
        std::vector<std::string> added;
        for (const std::string& bvid : c.queued) {
            if (in_list.insert(bvid).second) added.push_back(bvid);
        }
        EXPECT_EQ(queued(), added);
        EXPECT_EQ(notices(), (Notices{{"任务添加完成", "完成"}}));
    }
}

TEST_F(BatchBox, AnIdentifierAnywhereQueuesThatVideoAlone) {
    serve_listed_videos(videos_, service_, {numbered_bvid(5)});
    serve_space(123, {.bvids = numbered_bvids(1, 3)});
    run_batch(base() + "/123/video?tid=0&bvid=" + numbered_bvid(5));
    EXPECT_EQ(queued(), std::vector<std::string>{numbered_bvid(5)});
    EXPECT_TRUE(targets(kSpacePath).empty());
    EXPECT_TRUE(notices().empty());  // the row is the answer, as for any single video
}

TEST_F(BatchBox, ALinkOfNoKnownKindIsRefusedAndLeftAsTyped) {
    const std::vector<std::string> links = {
        base() + "/123/",
        base() + "/123?from=search",
        base() + "/123/dynamic",
        "https://space.bilibili.com/123",  // not the configured space host
        "https://example.com/123/video",
        "随便写点什么",
        "",
    };
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        run_batch(link);
        EXPECT_EQ(notices(), (Notices{{"无法解析链接", "失败"}}));
        EXPECT_EQ(form.text(kBox), link);
    }
    EXPECT_EQ(service_.request_count(), 0u);
    EXPECT_TRUE(queued().empty());
}

TEST_F(BatchBox, ASecondClickWhileABatchRunsIsRefused) {
    serve_space(123, {.bvids = numbered_bvids(1, 2)});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    service_.handle("GET", kSpacePath, [released](const RecordedRequest&) {
        released.wait();
        return FakeService::Answer{.body = R"({"code":0,"data":{"list":{"vlist":[{"bvid":"BV1Sp0000001"}]},)"
                                           R"("page":{"count":1}}})"};
    });
    struct Release {
        std::promise<void>& promise;
        ~Release() {
            try {
                promise.set_value();
            } catch (const std::future_error&) {
            }
        }
    } release_at_end{release};

    form.set_text(kBox, base() + "/123");
    ASSERT_TRUE(core.actions.click(kButton));
    ASSERT_TRUE(service_.wait_for_requests(1));
    EXPECT_EQ(core.busy[kBusyBatch], 1);
    ASSERT_TRUE(core.actions.click(kButton));
    EXPECT_EQ(notices(), (Notices{{"请稍后再添加", "失败"}}));

    release.set_value();
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(notices(), (Notices{{"请稍后再添加", "失败"}, {"任务添加完成", "完成"}}));
    EXPECT_EQ(queued(), std::vector<std::string>{numbered_bvid(1)});
    EXPECT_EQ(core.busy[kBusyBatch], 0);  // the next click starts a batch again
}

TEST_F(BatchBox, AnUnreadableVideoIsSkippedAndCountedInTheNotice) {
    std::vector<std::string> space = numbered_bvids(1, 65);
    listings_.serve_space(123, {.bvids = space});
    std::vector<std::string> readable = space;
    std::erase(readable, numbered_bvid(33));  // deleted, say: the service no longer knows it
    serve_listed_videos(videos_, service_, readable);

    run_batch(base() + "/123");

    EXPECT_EQ(queued(), std::vector<std::string>(space.rbegin(), space.rend()));
    const std::vector<DownloadTask> tasks = core.session.tasks();
    const auto failed = std::find_if(tasks.begin(), tasks.end(),
                                     [](const DownloadTask& t) { return t.state == TaskState::LookupFailed; });
    ASSERT_NE(failed, tasks.end());
    EXPECT_EQ(failed->bvid, numbered_bvid(33));
    EXPECT_TRUE(form.cell(download_list, static_cast<int>(failed - tasks.begin()), kStateColumn).starts_with("解析失败: ")) << form.cell(download_list, static_cast<int>(failed - tasks.begin()), kStateColumn);
    EXPECT_EQ(std::count_if(tasks.begin(), tasks.end(),
                            [](const DownloadTask& t) { return t.state == TaskState::Waiting; }),
              64);
    EXPECT_EQ(notices(), (Notices{{"任务添加完成:已添加64个视频,1个解析失败", "提示"}}));  // neither tick nor cross

    // A favourites list goes on past the unreadable video to the end of its page and beyond; what the list has
    // already gets no second row, the unreadable one is tried again.
    listings_.serve_favourites(5, {.bvids = numbered_bvids(30, 54)});
    run_batch(base() + "/123/favlist?fid=5");
    EXPECT_EQ(queued(), std::vector<std::string>{numbered_bvid(33)});
    EXPECT_EQ(notices(), (Notices{{"任添加收藏夹完成:已添加0个视频,1个解析失败", "失败"}}));
}

TEST_F(BatchBox, AListingRequestThatFailsQueuesNothingAndSaysSo) {
    serve_listed_videos(videos_, service_, numbered_bvids(1, 10));
    listings_.serve_space(1, {.bvids = numbered_bvids(1, 10),
                              .page_answers = {{1, {.body = R"({"code":0,"data":{"list":)", .cut_after = 10}}}});
    listings_.serve_favourites(2, {.bvids = numbered_bvids(1, 10),
                                   .page_answers = {{1, {.body = R"({"code":-412,"message":"请求被拦截"})"}}}});
    struct Case {
        std::string link;
        std::string notice;
    };
    const Case cases[] = {
        // A page cut off ends with what the request ran into; a refusal with the service's word.
        {base() + "/1", "任务添加完成:已添加0个视频,列表读取失败(连接中断)"},
        {base() + "/1/search/video?keyword=x", "任务添加完成:已添加0个视频,列表读取失败(连接中断)"},
        {base() + "/1/favlist?fid=2", "任添加收藏夹完成:已添加0个视频,列表读取失败(请求被拦截)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        run_batch(c.link);
        EXPECT_EQ(notices(), (Notices{{c.notice, "失败"}}));  // nothing queued: a cross, not a tick
    }
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(desk_.notifications().empty());
}

// Several links, one a line: each is looked up and queued in turn; a line of no known kind is named by its own
// notice and the others go on. The box keeps what was typed.
TEST_F(BatchBox, SeveralLinksOneALineAreQueuedInTurn) {
    serve_listed_videos(videos_, service_, numbered_bvids(1, 6));
    videos_.serve_details("BV1Ab411c7Xy",
                          demo_details_answer({.bvid = "BV1Ab411c7Xy", .parts = {"正片"}, .aid = 170001}, service_.base_url()));
    listings_.serve_favourites(9001, {.bvids = numbered_bvids(1, 2)});
    listings_.serve_collection(77, {.bvids = numbered_bvids(5, 6)});
    const std::string text = base() + "/123/favlist?fid=9001\n  av170001 \r\n\n" + base() + "/nothing\n" + base() +
                             "/123/lists/77?type=season\n";
    run_batch(text);
    EXPECT_EQ(queued(), (std::vector<std::string>{numbered_bvid(1), numbered_bvid(2), "BV1Ab411c7Xy", numbered_bvid(5),
                                                  numbered_bvid(6)}));
    EXPECT_EQ(notices(), (Notices{{"任添加收藏夹完成", "完成"}, {"无法解析链接", "失败"}, {"任务添加完成", "完成"}}));
    EXPECT_EQ(form.text(kBox), text);
}

// A list the service refuses for this account ends with the service's reason; one refused before asking (the
// watch-later list without a login) with the program's.
TEST_F(BatchBox, ARefusedListEndsWithItsReason) {
    listings_.serve_collection(
        77, {.page_answers = {{1, {.body = R"({"code":-403,"message":"访问权限不足","ttl":1})"}}}});
    run_batch(base() + "/123/channel/collectiondetail?sid=77");
    EXPECT_EQ(notices(), (Notices{{"任务添加完成:已添加0个视频,列表读取失败(访问权限不足)", "失败"}}));

    core.settings.update([](Settings& s) { s.cookies.clear(); });
    run_batch(base() + "/watchlater/#/list");
    EXPECT_EQ(notices(), (Notices{{"任务添加完成:已添加0个视频,列表读取失败(稍后再看需要登录)", "失败"}}));
    EXPECT_TRUE(targets("/x/v2/history/toview").empty());
}

// 整个合集 beside 解析下载: a video of a collection queues the collection, with the completion notice.
TEST_F(BatchBox, TheWholeCollectionSwitchQueuesTheVideosCollection) {
    videos_.serve_details("BV1Co11ect1n", demo_details_answer({.bvid = "BV1Co11ect1n", .parts = {"正片"}, .collection = 55},
                                                            service_.base_url()));
    videos_.serve_details("BV1A1one0000", demo_details_answer({.bvid = "BV1A1one0000", .parts = {"正片"}, .collection = 56},
                                                            service_.base_url()));
    serve_listed_videos(videos_, service_, numbered_bvids(1, 2));
    listings_.serve_collection(55, {.bvids = {numbered_bvid(2), "BV1Co11ect1n", numbered_bvid(1)}});
    listings_.serve_collection(56, {.bvids = {"BV1A1one0000", numbered_bvid(1)}});
    run_batch("BV1A1one0000");
    EXPECT_EQ(queued(), std::vector<std::string>{"BV1A1one0000"});
    EXPECT_TRUE(targets("/x/polymer/web-space/seasons_archives_list").empty());

    form.set_checked("选择框_整个合集", true);
    run_batch("https://www.bilibili.com/video/BV1Co11ect1n");
    EXPECT_EQ(queued(), (std::vector<std::string>{numbered_bvid(2), "BV1Co11ect1n", numbered_bvid(1)}));
    EXPECT_EQ(notices(), (Notices{{"任务添加完成", "完成"}}));
}

// A paste outside a text box: what needs the service asked (a short link, an av number) or names several links
// waits in the batch box, nothing asked until 解析下载.
TEST_F(BatchBox, PastedLinksThatNeedTheServiceWaitInTheBatchBox) {
    core.settings.update([this](Settings& s) { s.hosts.short_link = base(); });
    struct Case {
        std::string text;
        std::string box;
    };
    const Case cases[] = {
        {"av170001", "av170001"},
        {"【视频】 " + base() + "/Ab1Cd2 分享", "【视频】 " + base() + "/Ab1Cd2 分享"},
        {" BV1Ab411c7Xy \r\n\n" + base() + "/123 \n", "BV1Ab411c7Xy\n" + base() + "/123"},
        {base() + "/123/lists/77?type=season", base() + "/123/lists/77?type=season"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        form.set_tab_page("选择夹_组件", 1);
        ASSERT_TRUE(take_link(core, c.text));
        EXPECT_EQ(form.text(kBox), c.box);
        EXPECT_EQ(form.tab_page("选择夹_组件"), 0);
    }
    EXPECT_EQ(service_.request_count(), 0u);
}

}  // namespace
}  // namespace velmora
