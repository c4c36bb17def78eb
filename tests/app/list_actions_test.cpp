// The download list's row menu and what its items do.
#include <future>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "foundation/text.h"
#include "library/layout.h"
#include "window_road_fixture.h"

namespace velmora {
namespace {

// act runs one row menu item by its text. It returns false only for an item the list does not
// know, and true for a known item even when nothing happens, as the test of 重新下载 on an unread row
// shows.
class ListActions : public WindowRoadTest {
  protected:
    bool act(const std::string& item, int row) { return core_.list_presenter.run_row_action(item, row); }
};

TEST_F(ListActions, MenuItemsInOrder) {
    EXPECT_EQ(DownloadListPresenter::menu_items(),
              (std::vector<std::string>{"打开路径", "重新下载", "播放视频", "清空列表", "复制bv号", "复制json",
                                        "退出程序"}));
    // Queuing the demo video gives the menu a row to open on.
    serve_video();
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    // A right click on a row opens the menu at the window's width for it.
    ASSERT_TRUE(core_.actions.ui_event(download_list, UiEvent::RowMenu, 1));
    ASSERT_EQ(desktop_.menus().size(), 1u);
    EXPECT_EQ(desktop_.menus()[0].items, DownloadListPresenter::menu_items());
    EXPECT_EQ(desktop_.menus()[0].width, 60);
    // Unknown items do nothing; 退出程序 ends the program with code 0.
    EXPECT_FALSE(act("别的", 0));
    EXPECT_TRUE(desktop_.end_codes().empty());
    EXPECT_TRUE(act("退出程序", 0));
    EXPECT_EQ(desktop_.end_codes(), (std::vector<int>{0}));
    // Lets the tasks queued above run, so none of them is left over when the test ends.
    run_queued_tasks();
}

TEST_F(ListActions, DownloadAgainTwiceQueuesOnce) {
    serve_video();
    // Both streams break after 100 bytes, so both parts end as 下载失败: 连接中断.
    service_.answer("GET", "/streams/5001-single.mp4", {.body = demo_media().single, .cut_after = 100});
    service_.answer("GET", "/streams/5002-single.mp4", {.body = demo_media().single, .cut_after = 100});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    run_queued_tasks();
    ASSERT_EQ(state(0), "下载失败: 连接中断");
    ASSERT_EQ(state(1), "下载失败: 连接中断");
    const DownloadTask before = task_in_row(1);

    EXPECT_TRUE(act("重新下载", 1));
    // The second request on the same row finds it already queued, so the waiting count stays at 1.
    EXPECT_TRUE(act("重新下载", 1));
    EXPECT_EQ(state(1), "重新下载");
    EXPECT_EQ(state_colour(1), kScheme);
    // Row 0 is untouched; only the chosen row is queued again.
    EXPECT_EQ(state(0), "下载失败: 连接中断");
    EXPECT_EQ(core_.session.counts().waiting, 1);
    // The same task, keeping its id and path.
    const DownloadTask again = task_in_row(1);
    EXPECT_EQ(again.id, before.id);
    EXPECT_EQ(again.media_path, before.media_path);
    EXPECT_EQ(again.state, TaskState::Repeat);

    // It runs again from the top: started in the scheme's colour, done at last.
    service_.answer("GET", "/streams/5002-single.mp4", {.body = demo_media().single});
    run_queued_tasks();
    EXPECT_EQ(state(1), "完成");
    EXPECT_EQ(state_colour(1), kColourDone);
    // The file ends up equal to the full body, so the rerun did not add to the bytes kept from the
    // broken attempt.
    EXPECT_EQ(read_bytes(before.media_path), demo_media().single);
}

TEST_F(ListActions, DownloadAgainOnARowWithoutRecordQueuesNothingAndSaysNothing) {
    ASSERT_FALSE(core_.session.queue_video("BV1xx411c7mD", false));  // unknown to the fake: unreadable
    ASSERT_TRUE(state(0).starts_with("解析失败: ")) << state(0);
    // A row that could not be read has no record to queue again from.
    EXPECT_EQ(record(0), "");
    // The item is known, so act reports true even though nothing is queued.
    EXPECT_TRUE(act("重新下载", 0));
    EXPECT_EQ(core_.session.counts().waiting, 0);
    EXPECT_TRUE(state(0).starts_with("解析失败: ")) << state(0);
    EXPECT_TRUE(desktop_.notices().empty());
}

TEST_F(ListActions, ClearIsRefusedWhileATaskWaits) {
    serve_video();
    // The failed read leaves a 解析失败 row ahead of the two part rows, three rows in all.
    ASSERT_FALSE(core_.session.queue_video("BV1xx411c7mD", false));
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));

    // Refused, because the video's parts are still waiting.
    act("清空列表", 0);
    EXPECT_EQ(rows(), 3);
    ASSERT_EQ(desktop_.notices().size(), 1u);
    EXPECT_EQ(desktop_.notices()[0].text, "当前有任务在进行");
    EXPECT_EQ(desktop_.notices()[0].kind, "失败");

    // Once the queue has run, nothing waits, and the same item clears every row.
    run_queued_tasks();
    act("清空列表", 0);
    EXPECT_EQ(rows(), 0);  // the "解析失败" row too
    EXPECT_TRUE(core_.session.tasks().empty());
    // A clear that succeeds adds no notice, so the count is still the one refusal.
    EXPECT_EQ(desktop_.notices().size(), 1u);
    // Queues the unreadable video again only to put one row back.
    ASSERT_FALSE(core_.session.queue_video("BV1xx411c7mD", false));
    EXPECT_EQ(cell(0, 1), "0");  // rows count from 0 again
}

// A transfer started but not yet reported (or reported and still running) refuses the clearing.
TEST_F(ListActions, ClearIsRefusedWhileATransferRuns) {
    using namespace std::chrono_literals;
    serve_video({.parts = {"上"}});
    std::promise<void> release;
    // A shared future lets the handler keep its own copy and still wait on the promise held here.
    std::shared_future<void> released = release.get_future().share();
    // The stream handler blocks until the promise is set, which holds the transfer open in the
    // middle of its request.
    service_.handle("GET", "/streams/5001-single.mp4", [released](const RecordedRequest&) {
        released.wait();
        return FakeService::Answer{.body = demo_media().single};
    });
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    {
        // The promise is set in a destructor, so the handler is released even when an ASSERT below
        // returns early, and the worker is never left blocked.
        struct Releaser {
            std::promise<void>& promise;
            ~Releaser() { promise.set_value(); }
        } releaser{release};
        core_.session.run_worker();
        // Waits until the fake service has seen the stream request, which means the transfer has
        // begun.
        ASSERT_TRUE(wait_for([this] {
            for (const RecordedRequest& r : service_.requests()) {
                if (r.method == "GET" && r.path() == "/streams/5001-single.mp4") return true;
            }
            return false;
        }));
        // The transfer has begun but has not reported its start: running is 0 while transfers is
        // 1, and the clear must still be refused.
        ASSERT_EQ(core_.session.counts().running, 0);
        ASSERT_EQ(core_.session.counts().transfers, 1);
        act("清空列表", 0);
        EXPECT_EQ(rows(), 1);
        ASSERT_EQ(desktop_.notices().size(), 1u);
        EXPECT_EQ(desktop_.notices()[0].text, "当前有任务在进行");
    }
    // Leaving the block set the promise, so the download can now finish.
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(state(0), "完成");

    // And a transfer that has reported its start.
    HeldStream held(demo_media().single);
    serve_single_stream_at(held.url());
    change_settings([this](Settings& s) { s.download_folder = home_.path(); });  // a new file
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    core_.session.run_worker();
    // This time the wait is for running to reach 1, the reported start.
    ASSERT_TRUE(wait_for([this] { return core_.session.counts().running == 1; }));
    act("清空列表", 0);
    EXPECT_EQ(rows(), 2);
    // A second refusal, so a second notice.
    EXPECT_EQ(desktop_.notices().size(), 2u);
    held.release();
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(state(1), "完成");
    act("清空列表", 0);
    EXPECT_EQ(rows(), 0);
}

TEST_F(ListActions, PlayOpensTheMergedFileAndOpenPathItsFolder) {
    queue_demo({.parts = {"上"}});
    run_queued_tasks();
    ASSERT_EQ(state(0), "合并完成");
    serve_video({.parts = {"上", "下"}});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));  // rows 2 and 3, one file each
    core_.session.run_worker();
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(is_complete(task_in_row(2).state)) << state(2);  // fetched, or found whole on disk
    const std::string folder = video_folder();

    // Rows 0 to 2 all play the same 上S1E1.mp4, because both videos have a part 上 in the same
    // folder.
    act("播放视频", 0);
    act("播放视频", 1);
    act("播放视频", 2);
    act("播放视频", 3);  // no worker took it yet: nothing to open
    // On row 2, 打开路径 opens the folder with a trailing slash; on row 3, which no worker has taken,
    // it opens nothing, just like 播放视频 there.
    act("打开路径", 2);
    act("打开路径", 3);
    EXPECT_EQ(desktop_.opened(), (std::vector<std::string>{folder + "/上S1E1.mp4", folder + "/上S1E1.mp4",
                                                           folder + "/上S1E1.mp4", folder + "/"}));
    // Lets the task left in row 3 run before the test ends.
    run_queued_tasks();
}

TEST_F(ListActions, CopyTheIdentifierOrTheRecord) {
    serve_video({.parts = {"上"}});
    ASSERT_TRUE(core_.session.queue_video("BV1De411m7Ab", false));
    run_queued_tasks();
    act("复制bv号", 0);
    EXPECT_EQ(desktop_.clipboard(), "BV1De411m7Ab");
    act("复制json", 0);
    // The copied JSON is the row's record, and it equals task_record of the row's task.
    EXPECT_EQ(desktop_.clipboard(), record(0));
    EXPECT_EQ(desktop_.clipboard(), task_record(task_in_row(0)));
    // Each copy reports itself in a 完成 notice.
    ASSERT_EQ(desktop_.notices().size(), 2u);
    EXPECT_EQ(desktop_.notices()[0].text, "复制:BV1De411m7Ab");
    EXPECT_EQ(desktop_.notices()[0].kind, "完成");
    EXPECT_EQ(desktop_.notices()[1].text, "复制json完成");
    EXPECT_EQ(desktop_.notices()[1].kind, "完成");
}

}  // namespace
}  // namespace velmora
