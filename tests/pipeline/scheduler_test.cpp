// The scheduler tick: when it starts workers, what the title says, the clipboard watch, the limit's buttons.
#include "pipeline/scheduler.h"

#include <string>
#include <vector>

#include "foundation/run_detached.h"
#include "foundation/window_state.h"
#include "pipeline/download_list.h"
#include "pipeline/progress.h"
#include "pipeline/task_queue.h"
#include "road_fixture.h"

namespace velmora {
namespace {

class Scheduler : public RoadTest {
  protected:
    void SetUp() override {
        RoadTest::SetUp();
        // Tasks that a worker takes and ends quickly: the service refuses their one-file request.
        service_.answer(
            "GET", "/x/player/playurl",
            {.body = R"({"code":-404,"message":"不让下","ttl":1})", .content_type = "application/json"});
        form().add_row(kDownloadList);
    }
    void TearDown() override {
        running_transfers() = 0;
        RoadTest::TearDown();
    }
    static void queue_refused_tasks(int n) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(task_queue().push(R"({"音视分离":"假","任务id":"0"})"));
    }
    // One tick, and the worker it may have started run to its end.
    static void tick() {
        on_scheduler_tick();
        ASSERT_TRUE(wait_until_idle(std::chrono::seconds(60)));
    }
};

TEST_F(Scheduler, StartsOneWorkerPerTickWhileFewerTransfersRunThanAllowed) {
    queue_refused_tasks(4);
    running_transfers() = 2;  // the maximum "2" reached
    tick();
    tick();
    EXPECT_EQ(task_queue().count(), 4u);

    running_transfers() = 1;
    tick();
    EXPECT_EQ(task_queue().count(), 3u);
    EXPECT_EQ(state(0), "下载:不让下");
    tick();
    EXPECT_EQ(task_queue().count(), 2u);

    // A typed number beyond the buttons' range counts as it stands.
    form().set_text("编辑框_最大线程", "20");
    running_transfers() = 19;
    tick();
    EXPECT_EQ(task_queue().count(), 1u);
}

TEST_F(Scheduler, MaximumThatIsNotAPositiveNumberStartsNothing) {
    queue_refused_tasks(1);
    running_transfers() = 0;
    for (const char* maximum : {"0", "-1", "abc", ""}) {
        SCOPED_TRACE(maximum);
        form().set_text("编辑框_最大线程", maximum);
        tick();
        EXPECT_EQ(task_queue().count(), 1u);
    }
}

TEST_F(Scheduler, TitleShowsRunningAndWaitingWhileTransfersRun) {
    queue_refused_tasks(5);
    running_transfers() = 2;
    tick();
    EXPECT_EQ(form().text("窗口EX1"), "Velmora - 正在下载:2  剩余任务:5");

    while (task_queue().pop()) {
    }
    running_transfers() = 1;
    tick();
    EXPECT_EQ(form().text("窗口EX1"), "Velmora - 正在下载:1  剩余任务:0");
    running_transfers() = 0;
    tick();
    EXPECT_EQ(form().text("窗口EX1"), "Velmora");

    // Only the title the last single transfer leaves is restored; any other stays.
    set_window_title("正在下载:2  剩余任务:0");
    tick();
    EXPECT_EQ(form().text("窗口EX1"), "Velmora - 正在下载:2  剩余任务:0");
}

TEST_F(Scheduler, ClipboardWatchTakesTheFirstNewIdentifierAndLooksItUp) {
    serve_video();
    form().set_text("编辑框_解析链接", "");
    form().set_text("编辑框_解析下载", "");

    // Off: the clipboard is not looked at.
    desktop_.answer_clipboard("https://www.bilibili.com/video/BV1De411m7Ab");
    tick();
    EXPECT_EQ(form().text("编辑框_解析链接"), "");

    form().set_checked("选择框_监控剪辑版", true);
    desktop_.answer_clipboard("看 https://www.bilibili.com/video/BV1De411m7Ab 和 BV1xx411c7mD");
    tick();
    EXPECT_EQ(form().text("编辑框_解析链接"), "BV1De411m7Ab");
    EXPECT_EQ(form().text("编辑框_解析下载"), "BV1De411m7Ab");
    EXPECT_EQ(form().text("编辑框_视频标题"), "教程 2");  // the lookup ran
    EXPECT_EQ(busy_flags()[2].load(), 0);

    // The same text again is not taken again.
    form().set_text("编辑框_解析链接", "edited");
    tick();
    EXPECT_EQ(form().text("编辑框_解析链接"), "edited");

    // While a lookup runs, a new identifier is written but no second lookup starts.
    busy_flags()[2] = 1;
    service_.clear_requests();
    desktop_.answer_clipboard("bv1xx411c7md");
    tick();
    EXPECT_EQ(form().text("编辑框_解析链接"), "bv1xx411c7md");
    EXPECT_EQ(form().text("编辑框_解析下载"), "bv1xx411c7md");
    EXPECT_EQ(service_.request_count(), 0u);
    busy_flags()[2] = 0;

    // A text without an identifier is remembered and changes nothing.
    desktop_.answer_clipboard("nothing here: BV123");
    tick();
    EXPECT_EQ(form().text("编辑框_解析链接"), "bv1xx411c7md");
}

TEST(SchedulerButtons, KeepTheMaximumBetweenOneAndTen) {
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
        form().set_text("编辑框_最大线程", c.before);
        on_max_threads_plus();
        EXPECT_EQ(form().text("编辑框_最大线程"), c.plus);
        form().set_text("编辑框_最大线程", c.before);
        on_max_threads_minus();
        EXPECT_EQ(form().text("编辑框_最大线程"), c.minus);
    }
}

}  // namespace
}  // namespace velmora
