#include "app/menus.h"

#include <gtest/gtest.h>

#include "app/actions.h"
#include "app/controls.h"
#include "app/window_handlers.h"
#include "foundation/window_state.h"
#include "support/fake_desktop.h"

namespace velmora {
namespace {

const std::vector<std::string> list_items = {"打开路径", "重新下载", "播放视频", "清空列表",
                                             "复制bv号", "复制json", "退出程序"};

class MenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        install_desktop(&desk);
        set_menu_handler("列表菜单", [this](const std::string& item, int target) {
            chosen.push_back(item + "@" + std::to_string(target));
        });
    }
    void TearDown() override {
        set_menu_handler("列表菜单", nullptr);
        install_desktop(nullptr);
    }
    int number_of(const std::string& text) {
        for (const auto& entry : menu_items())
            if (entry.text == text) return entry.number;
        return -1;
    }

    FakeDesktop desk;
    std::vector<std::string> chosen;
};

TEST_F(MenusTest, ChoiceGoesToTheNamedMenusHandlerWithTheTarget) {
    set_menu_target(4);
    open_menu("列表菜单", list_items, 60);
    ASSERT_EQ(desk.menus().size(), 1u);
    EXPECT_EQ(desk.menus()[0].items, list_items);
    EXPECT_EQ(desk.menus()[0].width, 60);
    EXPECT_EQ(menu_name(), "列表菜单");
    ASSERT_EQ(menu_items().size(), list_items.size());

    on_menu_command(menu_item_chosen, number_of("复制json"));
    EXPECT_EQ(chosen, std::vector<std::string>{"复制json@4"});
}

TEST_F(MenusTest, EventsOtherThanAChoiceChangeNothing) {
    set_menu_target(2);
    open_menu("列表菜单", list_items, 60);
    const auto before = menu_items();
    for (int event : {0, 1, 649, 651, 17, -650})
        on_menu_command(event, number_of("退出程序"));
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(desk.end_codes().empty());
    EXPECT_EQ(menu_name(), "列表菜单");
    EXPECT_EQ(menu_target(), 2);
    ASSERT_EQ(menu_items().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(menu_items()[i].number, before[i].number);
}

TEST_F(MenusTest, OpeningAnotherMenuLeavesOnlyTheSecond) {
    install_window_handlers();
    open_menu("列表菜单", list_items, 60);
    const int stale = number_of("打开路径");
    const int stale_exit = number_of("退出程序");

    ui_event(main_tabs, UiEvent::ContextMenu);  // right click on the page titles
    ASSERT_EQ(desk.menus().size(), 2u);
    EXPECT_EQ(desk.menus()[1].items, std::vector<std::string>{"退出程序"});
    EXPECT_EQ(desk.menus()[1].width, 60);
    EXPECT_EQ(menu_name(), "退出程序");
    ASSERT_EQ(menu_items().size(), 1u);

    // Items of the replaced menu match nothing any more.
    on_menu_command(menu_item_chosen, stale);
    on_menu_command(menu_item_chosen, stale_exit);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(desk.end_codes().empty());

    on_menu_command(menu_item_chosen, number_of("退出程序"));
    EXPECT_EQ(desk.end_codes(), std::vector<int>{0});
}

TEST_F(MenusTest, AnEmptyItemListKeepsThePreviousTableAndPopsNothingUp) {
    open_menu("列表菜单", list_items, 60);
    const auto before = menu_items();
    build_menu({}, 60);
    EXPECT_EQ(menu_items().size(), before.size());
    EXPECT_EQ(desk.menus().size(), 1u);
}

TEST(WindowTitleTest, EmptyTextGivesTheProgramNameAlone) {
    set_window_title("");
    EXPECT_EQ(form().text(window_frame), "Velmora");
    set_window_title("正在下载:1  剩余任务:0");
    EXPECT_EQ(form().text(window_frame), "Velmora - 正在下载:1  剩余任务:0");
    set_window_title("");
    EXPECT_EQ(form().text(window_frame), "Velmora");
}

}  // namespace
}  // namespace velmora
