// The download list's row menu actions.
#include "pipeline/list_actions.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "foundation/json.h"
#include "foundation/run_detached.h"
#include "foundation/window_state.h"
#include "net/file_transfer.h"
#include "pipeline/download_list.h"
#include "pipeline/progress.h"
#include "pipeline/task_queue.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// The list, the task queue, the running count and the installed desktop are reached through free
// functions shared by the whole process, so each test starts and ends with them emptied; the
// FakeDesktop records what the actions open, copy and announce.
class ListActions : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pops until the queue is empty, so a record left by an earlier test is not counted and
        // does not block 清空列表.
        while (task_queue().pop()) {
        }
        running_transfers() = 0;
        form().delete_all_rows(kDownloadList);
        install_desktop(&desktop_);
    }
    void TearDown() override {
        while (task_queue().pop()) {
        }
        running_transfers() = 0;
        // desktop_ is destroyed with the fixture after TearDown, so it is uninstalled first and
        // nothing keeps pointing at it.
        install_desktop(nullptr);
    }

    // A row as the worker leaves it: the record with its path in column 0.
    static int add_row(const std::string& path, const std::string& state = "完成") {
        const int row = form().add_row(kDownloadList);
        Json record;
        // The 任务id is the row number as text; 视频路径 is set only for a non-empty path, so
        // add_row("", ...) gives a row with nothing to open.
        record.parse(R"({"data":{"bvid":"BV1De411m7Ab","title":"教程 2"},"任务id":")" + std::to_string(row) +
                     R"("})");
        if (!path.empty()) record.set_text("视频路径", path);
        form().set_cell(kDownloadList, row, kRecordColumn, record.serialize());
        form().set_cell(kDownloadList, row, kStateColumn, state);
        return row;
    }
    static std::string state(int row) { return form().cell(kDownloadList, row, kStateColumn); }

    TempHome home_;
    FakeDesktop desktop_;
};

TEST_F(ListActions, MenuItemsInOrder) {
    EXPECT_EQ(list_menu_items(), (std::vector<std::string>{"打开路径", "重新下载", "播放视频", "清空列表",
                                                           "复制bv号", "复制json", "退出程序"}));
    // Ending the program is the shell's; unknown items do nothing.
    EXPECT_FALSE(run_list_action("退出程序", 0));
    EXPECT_FALSE(run_list_action("别的", 0));
}

TEST_F(ListActions, DownloadAgainTwiceQueuesOnce) {
    add_row("/lib/a/上S1E1.mp4.视频", "失败下载");
    const int row = add_row("/lib/a/上S1E1.mp4.音频", "失败下载");
    const std::string record = form().cell(kDownloadList, row, kRecordColumn);

    // Both calls report the item as handled, yet the queue ends with one entry; only the chosen
    // row changes to "重新下载", and its partner keeps "失败下载".
    EXPECT_TRUE(run_list_action("重新下载", row));
    EXPECT_TRUE(run_list_action("重新下载", row));
    EXPECT_EQ(state(row), "重新下载");
    EXPECT_EQ(state(0), "失败下载");
    ASSERT_EQ(task_queue().count(), 1u);
    EXPECT_EQ(task_queue().pop(), record);  // the same record, keeping its 任务id and path
}

TEST_F(ListActions, DownloadAgainOnARowWithoutRecordQueuesNothingAndSaysNothing) {
    const int row = form().add_row(kDownloadList);
    form().set_cell(kDownloadList, row, kStateColumn, "解析失败");
    // A row without a record still counts as handled, but there is nothing to queue and its state
    // stays.
    EXPECT_TRUE(run_list_action("重新下载", row));
    EXPECT_EQ(task_queue().count(), 0u);
    EXPECT_EQ(state(row), "解析失败");
}

TEST_F(ListActions, ClearIsRefusedWhileATaskWaitsOrATransferRuns) {
    add_row("/lib/a/上S1E1.mp4");
    const int failed = form().add_row(kDownloadList);
    form().set_cell(kDownloadList, failed, kStateColumn, "解析失败");

    // One waiting task is enough to refuse: both rows stay and a "失败" notice is shown.
    ASSERT_TRUE(task_queue().push(R"({"任务id":"0"})"));
    run_list_action("清空列表", 0);
    EXPECT_EQ(form().row_count(kDownloadList), 2);
    ASSERT_EQ(desktop_.notices().size(), 1u);
    EXPECT_EQ(desktop_.notices()[0].text, "当前有任务在进行");
    EXPECT_EQ(desktop_.notices()[0].kind, "失败");

    while (task_queue().pop()) {
    }
    // With the queue empty, a running transfer alone also refuses and adds a second notice.
    running_transfers() = 1;
    run_list_action("清空列表", 0);
    EXPECT_EQ(form().row_count(kDownloadList), 2);
    EXPECT_EQ(desktop_.notices().size(), 2u);

    running_transfers() = 0;
    // Nothing waits or runs now: every row goes, without a notice, and the next add_row starts at
    // row 0.
    run_list_action("清空列表", 0);
    EXPECT_EQ(form().row_count(kDownloadList), 0);  // the "解析失败" row too
    EXPECT_EQ(desktop_.notices().size(), 2u);
    EXPECT_EQ(form().add_row(kDownloadList), 0);  // rows count from 0 again
}

TEST_F(ListActions, ClearIsRefusedWhileAStartedTransferHasNotReportedYet) {
    using namespace std::chrono_literals;
    FakeService service;
    // The server holds its answer until released: the transfer is started but has made no report.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    service.handle("GET", "/held", [released](const RecordedRequest&) {
        released.wait();
        return FakeService::Answer{.body = "abc"};
    });
    const int row = add_row(home_.path() + "/held.mp4", "");
    {
        // The destructor releases the held answer on every way out of the block, a failed ASSERT
        // included, so the server's handler is never left waiting.
        struct Releaser {
            std::promise<void>& promise;
            ~Releaser() { promise.set_value(); }
        } releaser{release};
        ASSERT_EQ(start_transfer(service.base_url() + "/held", home_.path() + "/held.mp4", on_transfer_progress, row,
                                 ""),
                  1);
        ASSERT_TRUE(service.wait_for_requests(1, 60s));
        // The count is still 0 because no report has come yet, so the refusal below must come from
        // the transfer having been started, not from the count.
        ASSERT_EQ(running_transfers(), 0);
        run_list_action("清空列表", row);
        EXPECT_EQ(form().row_count(kDownloadList), 1);
        ASSERT_EQ(desktop_.notices().size(), 1u);
        EXPECT_EQ(desktop_.notices()[0].text, "当前有任务在进行");
    }
    // Once released, the transfer ends "完成", and with nothing running the clear goes through.
    ASSERT_TRUE(wait_until_idle(60s));
    EXPECT_EQ(state(row), "完成");
    run_list_action("清空列表", row);
    EXPECT_EQ(form().row_count(kDownloadList), 0);
}

TEST_F(ListActions, PlayOpensTheMergedFileAndOpenPathItsFolder) {
    const int picture = add_row("/lib/教程 二/上S1E1.mp4.视频", "合并完成");
    const int sound = add_row("/lib/教程 二/上S1E1.mp4.音频", "合并完成");
    const int single = add_row("/lib/教程 二/下S1E2.mp4");
    const int untaken = add_row("", "");

    // Both rows of a pair play the merged file, their path with ".视频" or ".音频" dropped; a single
    // file plays as it is.
    run_list_action("播放视频", picture);
    run_list_action("播放视频", sound);
    run_list_action("播放视频", single);
    run_list_action("播放视频", untaken);  // nothing to open
    // 打开路径 opens the folder, ending in "/", and the untaken row opens nothing, so four paths are
    // expected in all.
    run_list_action("打开路径", single);
    run_list_action("打开路径", untaken);
    EXPECT_EQ(desktop_.opened(),
              (std::vector<std::string>{"/lib/教程 二/上S1E1.mp4", "/lib/教程 二/上S1E1.mp4",
                                        "/lib/教程 二/下S1E2.mp4", "/lib/教程 二/"}));
}

TEST_F(ListActions, CopyTheIdentifierOrTheRecord) {
    const int row = add_row("/lib/a/上S1E1.mp4");
    // The bv number comes from the record's data.bvid, and 复制json copies the record cell as
    // stored; each copy adds a "完成" notice.
    run_list_action("复制bv号", row);
    EXPECT_EQ(desktop_.clipboard(), "BV1De411m7Ab");
    run_list_action("复制json", row);
    EXPECT_EQ(desktop_.clipboard(), form().cell(kDownloadList, row, kRecordColumn));
    ASSERT_EQ(desktop_.notices().size(), 2u);
    EXPECT_EQ(desktop_.notices()[0].text, "复制:BV1De411m7Ab");
    EXPECT_EQ(desktop_.notices()[0].kind, "完成");
    EXPECT_EQ(desktop_.notices()[1].text, "复制json完成");
    EXPECT_EQ(desktop_.notices()[1].kind, "完成");
}

}  // namespace
}  // namespace velmora
