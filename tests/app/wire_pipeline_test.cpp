// The window's events reach the download road: the timer's tick, the limit's buttons and the row menu.
#include "app/wire_pipeline.h"

#include <gtest/gtest.h>

#include "app/actions.h"
#include "app/menus.h"
#include "app/window_handlers.h"
#include "foundation/json.h"
#include "foundation/window_state.h"
#include "pipeline/download_list.h"
#include "pipeline/progress.h"
#include "pipeline/task_queue.h"
#include "support/fake_desktop.h"

namespace velmora {
namespace {

class WirePipeline : public ::testing::Test {
  protected:
    // Each test starts with the fake desktop installed, the window handlers hooked up, an empty
    // download list and a drained task queue, so row numbers and task counts begin from nothing.
    void SetUp() override {
        install_desktop(&desk_);
        install_window_handlers();
        form().delete_all_rows(kDownloadList);
        while (task_queue().pop()) {
        }
    }
    void TearDown() override {
        // running_transfers is shared state, and resetting it keeps a count set by one test out of
        // the next test's window title.
        running_transfers() = 0;
        install_desktop(nullptr);
    }
    // Finds a menu entry's command number by its visible text, or -1 when none matches, so tests
    // choose items by wording rather than by position.
    static int number_of(const std::string& text) {
        for (const auto& entry : menu_items()) {
            if (entry.text == text) return entry.number;
        }
        return -1;
    }
    FakeDesktop desk_;
};

TEST_F(WirePipeline, RightClickOnARowOpensTheListMenuAndItsChoicesAct) {
    // A first row is added so the clicked row is not the first one, which shows the menu acts on
    // the row it was opened for.
    form().add_row(kDownloadList);
    const int row = form().add_row(kDownloadList);
    Json record;
    record.parse(R"({"data":{"bvid":"BV1De411m7Ab"}})");
    form().set_cell(kDownloadList, row, kRecordColumn, record.serialize());

    ASSERT_TRUE(ui_event(kDownloadList, UiEvent::RowMenu, row));
    ASSERT_EQ(desk_.menus().size(), 1u);
    EXPECT_EQ(desk_.menus()[0].items,
              (std::vector<std::string>{"打开路径", "重新下载", "播放视频", "清空列表", "复制bv号",
                                        "复制json", "退出程序"}));
    EXPECT_EQ(desk_.menus()[0].width, 60);
    EXPECT_EQ(menu_name(), "列表菜单");
    EXPECT_EQ(menu_target(), row);

    // The copy item reads the bvid out of the row's stored JSON record. The exit item comes last,
    // and the empty end-code list before it shows that nothing ended the program earlier.
    on_menu_command(menu_item_chosen, number_of("复制bv号"));
    EXPECT_EQ(desk_.clipboard(), "BV1De411m7Ab");
    EXPECT_TRUE(desk_.end_codes().empty());
    on_menu_command(menu_item_chosen, number_of("退出程序"));
    EXPECT_EQ(desk_.end_codes(), std::vector<int>{0});
}

TEST_F(WirePipeline, TimerTickAndLimitButtonsReachTheScheduler) {
    // Each plus click raises the edit box by one and each minus lowers it, so 5 becomes 6 and then
    // 4.
    form().set_text("编辑框_最大线程", "5");
    EXPECT_TRUE(on_click("按钮_最大线程数加"));
    EXPECT_EQ(form().text("编辑框_最大线程"), "6");
    EXPECT_TRUE(on_click("按钮_最大线程数减"));
    EXPECT_TRUE(on_click("按钮_最大线程数减"));
    EXPECT_EQ(form().text("编辑框_最大线程"), "4");

    running_transfers() = 1;
    // With one transfer running and nothing queued, the tick writes both counts into the window
    // title. Once the count is back to zero, the title falls back to the bare name.
    EXPECT_TRUE(ui_event("线程时钟", UiEvent::Tick));
    EXPECT_EQ(form().text("窗口EX1"), "Velmora - 正在下载:1  剩余任务:0");
    running_transfers() = 0;
    ui_event("线程时钟", UiEvent::Tick);
    EXPECT_EQ(form().text("窗口EX1"), "Velmora");
}

}  // namespace
}  // namespace velmora
