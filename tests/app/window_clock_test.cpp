// The window's clock: what the title says while transfers run or the disk is full, the clipboard watch; the
// worker limit's buttons.
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/run_detached.h"
#include "support/small_disk.h"
#include "window_road_fixture.h"

namespace velmora {
namespace {

class WindowClock : public WindowRoadTest {
  protected:
    void clock_tick() { ASSERT_TRUE(core_.actions.ui_event("线程时钟", UiEvent::Tick)); }
    std::string title() const { return core_.form.text(window_frame); }
};

TEST_F(WindowClock, TitleShowsRunningAndWaitingWhileTransfersRun) {
    {
        HeldStream held(demo_media().single);
        hold_two_transfers(held);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
        clock_tick();
        EXPECT_EQ(title(), "Velmora - 正在下载:2  剩余任务:4");
        held.release();
        run_queued_tasks();  // the four waiting ones go to the held stream too, now released
    }
    // Nothing runs now: the title is the program's again, whatever the last count said.
    clock_tick();
    EXPECT_EQ(title(), "Velmora");
    ASSERT_TRUE(wait_idle());
    core_.set_window_title("正在下载:2  剩余任务:0");
    clock_tick();
    EXPECT_EQ(title(), "Velmora");

    // A title that is not a count is not the clock's to clear.
    core_.set_window_title("其他");
    clock_tick();
    EXPECT_EQ(title(), "Velmora - 其他");
}

TEST_F(WindowClock, ClipboardWatchTakesTheFirstNewIdentifierAndLooksItUp) {
    serve_video();
    Form& form = core_.form;
    form.set_text("编辑框_解析链接", "");
    form.set_text("编辑框_解析下载", "");

    // Off: the clipboard is not looked at.
    desktop_.answer_clipboard("https://www.bilibili.com/video/BV1De411m7Ab");
    clock_tick();
    EXPECT_EQ(form.text("编辑框_解析链接"), "");

    form.set_checked("选择框_监控剪辑版", true);
    ASSERT_TRUE(core_.settings.get().watch_clipboard);
    desktop_.answer_clipboard("看 https://www.bilibili.com/video/BV1De411m7Ab 和 BV1xx411c7mD");
    clock_tick();
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    EXPECT_EQ(form.text("编辑框_解析链接"), "BV1De411m7Ab");
    EXPECT_EQ(form.text("编辑框_解析下载"), "BV1De411m7Ab");
    EXPECT_EQ(form.text("编辑框_视频标题"), "教程 2");  // the lookup ran
    EXPECT_EQ(core_.busy[kBusyLookup].load(), 0);

    // The same text again is not taken again.
    form.set_text("编辑框_解析链接", "edited");
    clock_tick();
    EXPECT_EQ(form.text("编辑框_解析链接"), "edited");

    // While a lookup runs, a new identifier is written but no second lookup starts.
    core_.busy[kBusyLookup] = 1;
    service_.clear_requests();
    desktop_.answer_clipboard("bv1xx411c7md");
    clock_tick();
    ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    EXPECT_EQ(form.text("编辑框_解析链接"), "bv1xx411c7md");
    EXPECT_EQ(form.text("编辑框_解析下载"), "bv1xx411c7md");
    EXPECT_EQ(service_.request_count(), 0u);
    core_.busy[kBusyLookup] = 0;

    // A text without an identifier is remembered and changes nothing.
    desktop_.answer_clipboard("nothing here: BV123");
    clock_tick();
    EXPECT_EQ(form.text("编辑框_解析链接"), "bv1xx411c7md");
}

TEST_F(WindowClock, ButtonsKeepTheMaximumBetweenOneAndTen) {
    struct Case {
        const char* before;
        const char* plus;
        const char* minus;
    };
    const std::vector<Case> cases{
        {"5", "6", "4"},   {"9", "10", "8"},
        {"10", "10", "9"}, {"1", "2", "1"},
        {"2", "3", "1"},   {"20", "10", "19"},
        {"abc", "1", "1"}, {"", "1", "1"},
        {"-3", "-2", "1"}, {"99999999999999999999", "10", "9223372036854775806"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        core_.form.set_text("编辑框_最大线程", c.before);
        ASSERT_TRUE(core_.actions.click("按钮_最大线程数加"));
        EXPECT_EQ(core_.form.text("编辑框_最大线程"), c.plus);
        core_.form.set_text("编辑框_最大线程", c.before);
        ASSERT_TRUE(core_.actions.click("按钮_最大线程数减"));
        EXPECT_EQ(core_.form.text("编辑框_最大线程"), c.minus);
    }
    core_.form.set_text("编辑框_最大线程", "4");
    core_.actions.click("按钮_最大线程数加");
    EXPECT_EQ(core_.settings.get().max_threads, 5);  // the worker limit follows the box
}

TEST_F(WindowClock, TitleSaysWhileAFullDiskHoldsNewTransfersBack) {
    queue_demo({.parts = {"上"}});
    std::filesystem::create_directories(video_folder());
    SmallDisk disk(video_folder(), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    ASSERT_TRUE(disk.fill());
    run_queued_tasks();
    ASSERT_TRUE(core_.session.counts().disk_full);
    core_.list_presenter.update_title();
    EXPECT_EQ(title(), "Velmora - 磁盘已满,暂停新的下载");
    disk.unmount();
    core_.session.tick();  // room again: the hold ends
    ASSERT_FALSE(core_.session.counts().disk_full);
    core_.list_presenter.update_title();
    EXPECT_EQ(title(), "Velmora");
}

}  // namespace
}  // namespace velmora
