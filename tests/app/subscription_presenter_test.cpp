// The window's subscriptions: 订阅 beside 解析下载 subscribes the batch box's link and checks it, the 订阅 page's list
// shows each one's check, 立即检查 and the list's menu act on them, and the window's clock checks on the setting's
// schedule.
#include "app/subscription_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/core.h"
#include "app/window_handlers.h"
#include "foundation/home_folder.h"
#include "foundation/run_detached.h"
#include "pipeline/task_store.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The path a space's listing is served on; counting requests to it that carry "pn" tells how many
// listing pages were asked for.
constexpr const char* kSpacePath = "/x/space/arc/search";

// SetUp installs the desktop first so every notice lands in desk_, loads control defaults before
// the settings presenter starts, then points the hosts at the fake service and serves 40 numbered
// videos, so each one a listing names can be looked up.
class WindowSubscriptions : public ::testing::Test {
  protected:
    void SetUp() override {
        ensure_home_folders();
        core.desktop.install(&desk_);
        load_control_defaults(form);
        core.settings_presenter.start();
        install_window_handlers(core);
        core.settings.update([this](Settings& s) {
            s.hosts = videos_.hosts();
            s.split_streams = false;
        });
        serve_listed_videos(videos_, service_, numbered_bvids(1, 40));
    }
    // Waiting for the detached work keeps no checking thread running once the fixture's members
    // go.
    void TearDown() override { ASSERT_TRUE(wait_until_idle()); }

    std::string space() const { return videos_.hosts().space + "/123"; }
    // The six columns as these tests read them: number, kind, author (its tip is the subscribed
    // link), last check ("从未" before any), videos of the last check, and one more.
    std::vector<std::string> row(int index) const {
        std::vector<std::string> cells;
        for (int c = 0; c < 6; ++c) cells.push_back(form.cell(subscription_list, index, c));
        return cells;
    }
    std::vector<std::string> queued() const {
        std::vector<std::string> bvids;
        for (const DownloadTask& task : core.session.tasks()) bvids.push_back(task.bvid);
        return bvids;
    }
    std::string last_notice() const { return desk_.notices().empty() ? "" : desk_.notices().back().text; }

    // Members are destroyed in reverse order, so desk_, which core points at, outlives core, and
    // the temporary home is there before Core is built and removed last.
    TempHome home_;
    FakeDesktop desk_;
    Core core;
    Form& form = core.form;
    FakeService service_;
    VideoFixture videos_{service_};
    ListingFixture listings_{service_};
};

TEST_F(WindowSubscriptions, SubscribeFromTheBatchBoxChecksAtOnceAndTheListShowsIt) {
    listings_.serve_space(123, {.bvids = numbered_bvids(1, 3), .author = "窗口UP主"});
    form.set_text(control::编辑框_解析下载, space());
    ASSERT_TRUE(core.actions.click(control::按钮_订阅));
    ASSERT_TRUE(wait_until_idle());

    // Subscribing checks at once, and every listed video is queued.
    EXPECT_EQ(queued(), numbered_bvids(1, 3));  // in the listing's order, as each page is read
    ASSERT_EQ(form.row_count(subscription_list), 1);
    const std::vector<std::string> cells = row(0);
    EXPECT_EQ(cells[0], "1");
    EXPECT_EQ(cells[1], "空间");
    EXPECT_EQ(cells[2], "窗口UP主");
    EXPECT_NE(cells[3], "从未");
    EXPECT_EQ(cells[4], "3");
    EXPECT_EQ(cells[5], "0");
    EXPECT_EQ(last_notice(), "订阅检查完成:新增3个视频");
    // The subscriptions' busy slot is released once the check ends, so a later check is not
    // refused.
    EXPECT_EQ(core.busy[kBusySubscriptions], 0);

    // 立即检查 with one video published since: only it joins the list.
    listings_.serve_space(123, {.bvids = numbered_bvids(0, 3), .author = "窗口UP主"});
    // Only video 0 is new to the listing; it is served so its lookup succeeds.
    serve_listed_videos(videos_, service_, {numbered_bvid(0)}, 80001);
    ASSERT_TRUE(core.actions.click(control::按钮_立即检查));
    ASSERT_TRUE(wait_until_idle());
    // The three queued before stay and one joins: 3 + 1 = 4.
    EXPECT_EQ(queued().size(), 4u);
    EXPECT_EQ(queued().back(), numbered_bvid(0));
    // The count column holds the last check's new videos, 1 now, not the running total of 4.
    EXPECT_EQ(row(0)[4], "1");
}

// 解析下载 shows a space's home as the listing it walked; 订阅 afterwards still follows the whole space.
TEST_F(WindowSubscriptions, ASpaceSubscribedAfter解析下载RewroteItFollowsEveryPage) {
    listings_.serve_space(123, {.bvids = numbered_bvids(1, 35), .author = "窗口UP主"});
    form.set_text(control::编辑框_解析下载, space());
    ASSERT_TRUE(core.actions.click(control::按钮_解析下载));
    ASSERT_TRUE(wait_until_idle());
    ASSERT_NE(form.text(control::编辑框_解析下载), space());  // rewritten to the listing it walked
    ASSERT_EQ(queued().size(), 35u);

    ASSERT_TRUE(core.actions.click(control::按钮_订阅));
    ASSERT_TRUE(wait_until_idle());
    ASSERT_EQ(form.row_count(subscription_list), 1);
    EXPECT_EQ(row(0)[1], "空间");
    // 35 videos span two listing pages of 30, so 35 shows the subscription kept the space link
    // (the tip below), not the rewritten first page.
    EXPECT_EQ(row(0)[4], "35");  // both pages, not the first 30
    EXPECT_EQ(form.cell_tip(subscription_list, 0, 2), space());
}

TEST_F(WindowSubscriptions, OnlyNewAndLinksThatAreNoListing) {
    listings_.serve_space(123, {.bvids = numbered_bvids(1, 3)});
    form.set_text(control::编辑框_解析下载, numbered_bvid(1));
    core.actions.click(control::按钮_订阅);
    ASSERT_TRUE(wait_until_idle());
    // A single video is no listing, so it is refused and no row is added.
    EXPECT_EQ(last_notice(), "无法订阅此链接");
    EXPECT_EQ(form.row_count(subscription_list), 0);

    form.set_checked(control::选择框_只下新视频, true);
    form.set_text(control::编辑框_解析下载, space());
    core.actions.click(control::按钮_订阅);
    ASSERT_TRUE(wait_until_idle());
    EXPECT_TRUE(queued().empty());
    // With 只下新视频 ticked the listing's three videos are noted as seen, none queued, and the count
    // still says 3.
    EXPECT_EQ(row(0)[4], "3");  // noted, not fetched
}

TEST_F(WindowSubscriptions, TheRowMenuChecksOneAndRemovesOne) {
    listings_.serve_space(123, {.bvids = numbered_bvids(1, 2)});
    listings_.serve_favourites(9001, {.bvids = numbered_bvids(5, 6)});
    for (const std::string& link : {space(), videos_.hosts().space + "/1/favlist?fid=9001"}) {
        form.set_text(control::编辑框_解析下载, link);
        core.actions.click(control::按钮_订阅);
        ASSERT_TRUE(wait_until_idle());
    }
    ASSERT_EQ(form.row_count(subscription_list), 2);
    EXPECT_EQ(row(1)[1], "收藏夹");
    EXPECT_EQ(row(1)[2], "收藏");

    ASSERT_TRUE(core.actions.ui_event(subscription_list, UiEvent::RowMenu, 0));
    const std::vector<MenuEntry> items = core.menus.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "立即检查");
    EXPECT_EQ(items[1].text, "删除订阅");
    // Pages asked before the menu's check; choosing 立即检查 on row 0, the space, adds exactly one, so
    // the favourites subscription was not checked with it.
    const std::size_t before = listings_.asked(kSpacePath, "pn").size();
    core.menus.on_command(MenuEvent::ItemChosen, items[0].number);
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(listings_.asked(kSpacePath, "pn").size(), before + 1);  // that one only, one page

    ASSERT_TRUE(core.actions.ui_event(subscription_list, UiEvent::RowMenu, 0));
    core.menus.on_command(MenuEvent::ItemChosen, core.menus.items()[1].number);
    ASSERT_EQ(form.row_count(subscription_list), 1);
    EXPECT_EQ(row(0)[1], "收藏夹");
    // The space's 2 videos and the favourites' 2 stay queued after the space is removed: 2 + 2 =
    // 4.
    EXPECT_EQ(queued().size(), 4u);  // the removed one's videos stay in the list
}

TEST_F(WindowSubscriptions, TheClockChecksOnTheSettingsScheduleAndNotWhenItIsOff) {
    listings_.serve_space(123, {.bvids = numbered_bvids(1, 2)});
    {
        std::string problem;
        auto store = SubscriptionStore::open(store_path(), problem);
        ASSERT_TRUE(store);
        store->add(space(), "space", {});
    }
    const auto start = std::chrono::steady_clock::now();
    const auto requests = [this] { return listings_.asked(kSpacePath, "pn").size(); };

    // Ticks a whole day apart ask for nothing while the check interval is at its default.
    core.subscriptions.on_clock(start);
    core.subscriptions.on_clock(start + 24h);
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(requests(), 0u);  // off by default

    // Turned on long after the window opened: the first tick checks, then every 30 minutes.
    form.set_text(control::编辑框_订阅检查间隔, "30");
    EXPECT_EQ(core.settings.get().subscription_check_minutes, 30);
    // The interval counts from the last check, not from the window's start: the tick at 24h checks
    // (1), 24h29 does not, 24h30 checks (2), 24h59 does not, 25h checks (3).
    const std::pair<std::chrono::steady_clock::duration, std::size_t> ticks[] = {
        {24h, 1}, {24h + 29min, 1}, {24h + 30min, 2}, {24h + 59min, 2}, {25h, 3}};
    for (const auto& [at, expected] : ticks) {
        core.subscriptions.on_clock(start + at);
        ASSERT_TRUE(wait_until_idle());
        EXPECT_EQ(requests(), expected);
    }
    // Three checks of the same two-video listing queue each video once.
    EXPECT_EQ(queued().size(), 2u);
}

TEST_F(WindowSubscriptions, ASecondCheckWhileOneRunsIsRefused) {
    // Claiming the slot stands in for a check already running; start_check then refuses with a
    // notice, and the slot is given back so TearDown's wait ends.
    ASSERT_TRUE(core.busy.claim(kBusySubscriptions));
    EXPECT_FALSE(core.subscriptions.start_check());
    EXPECT_EQ(last_notice(), "请稍后再检查");
    core.busy.release(kBusySubscriptions);
}

}  // namespace
}  // namespace velmora
