// The scheduler tick: when it starts workers; the window's clock: what the title says, the clipboard watch;
// the worker limit's buttons.
#include <string>
#include <vector>

#include "foundation/run_detached.h"
#include "road_fixture.h"

namespace velmora {
namespace {

class Scheduler : public RoadTest {
  protected:
    // Tasks that a worker takes and ends quickly: the service refuses their one-file request.
    void queue_refused_tasks(int videos) {
        serve_video();
        service_.answer("GET", "/x/player/playurl",
                        {.body = R"({"code":-404,"message":"不让下","ttl":1})", .content_type = "application/json"});
        for (int i = 0; i < videos; ++i) ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    }
    // One tick, and the worker it may have started run to its end (held transfers aside).
    // The held transfers' threads stay; the worker's thread is counted from the tick's return.
    void tick() {
        core_.session.tick();
        ASSERT_TRUE(wait_for([this] { return detached_running() <= held_threads_; }));
    }
    void clock_tick() { ASSERT_TRUE(core_.actions.ui_event("线程时钟", UiEvent::Tick)); }
    std::string title() const { return core_.form.text(window_frame); }

    // Two transfers that have started and are held: the limit of 2 is reached.
    void hold_two_transfers(HeldStream& held) {
        serve_video();
        serve_single_stream_at(held.url());
        ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
        core_.session.run_worker();
        core_.session.run_worker();
        ASSERT_TRUE(wait_for([this] { return core_.session.counts().running == 2; }));
        held_threads_ = detached_running();
    }
    int held_threads_ = 0;
};

TEST_F(Scheduler, StartsOneWorkerPerTickWhileFewerTransfersRunThanAllowed) {
    HeldStream held(demo_media().single);
    hold_two_transfers(held);
    // Then refused tasks in the queue (the stream list answer is changed for them).
    service_.answer("GET", "/x/player/playurl",
                    {.body = R"({"code":-404,"message":"不让下","ttl":1})", .content_type = "application/json"});
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    tick();
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 4);  // the maximum 2 reached

    change_settings([](Settings& s) { s.max_threads = 3; });
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 3);
    EXPECT_EQ(state(2), "下载:不让下");
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 2);

    // A typed number beyond the buttons' range counts as it stands.
    core_.form.set_text("编辑框_最大线程", "20");
    EXPECT_EQ(core_.settings.get().max_threads, 20);
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 1);
    held.release();
    run_queued_tasks();
    EXPECT_EQ(state(0), "完成");
}

TEST_F(Scheduler, MaximumThatIsNotAPositiveNumberStartsNothing) {
    queue_refused_tasks(1);
    for (const char* maximum : {"0", "-1", "abc", ""}) {
        SCOPED_TRACE(maximum);
        core_.form.set_text("编辑框_最大线程", maximum);
        tick();
        EXPECT_EQ(core_.session.counts().waiting, 2);
    }
    core_.form.set_text("编辑框_最大线程", "1");
    tick();
    EXPECT_EQ(core_.session.counts().waiting, 1);
}

TEST_F(Scheduler, TitleShowsRunningAndWaitingWhileTransfersRun) {
    {
        HeldStream held(demo_media().single);
        hold_two_transfers(held);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
        clock_tick();
        EXPECT_EQ(title(), "Velmora - 正在下载:2  剩余任务:4");
        held.release();
        run_queued_tasks();  // the four waiting ones go to the held stream too, now released
    }
    // Nothing runs now; a title other than the last single transfer's stays.
    clock_tick();
    EXPECT_EQ(title(), "Velmora - 正在下载:2  剩余任务:4");
    ASSERT_TRUE(wait_idle());
    core_.set_window_title("正在下载:1  剩余任务:0");
    clock_tick();
    EXPECT_EQ(title(), "Velmora");  // the title the last single transfer leaves is restored

    // Any other stays.
    core_.set_window_title("正在下载:2  剩余任务:0");
    clock_tick();
    EXPECT_EQ(title(), "Velmora - 正在下载:2  剩余任务:0");
}

TEST_F(Scheduler, ClipboardWatchTakesTheFirstNewIdentifierAndLooksItUp) {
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

TEST_F(Scheduler, ButtonsKeepTheMaximumBetweenOneAndTen) {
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

}  // namespace
}  // namespace velmora
