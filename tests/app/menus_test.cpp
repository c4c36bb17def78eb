/*
 * Tests the popup menu dispatcher. Opening a named menu shows it on the fake desktop and keeps a
 * table of item numbers. A chosen number goes to that menu's handler together with the target set
 * before opening. The fixture installs the fake desktop, registers a handler that records each
 * choice, and looks item numbers up by text. The tests also check that a later menu replaces the
 * earlier table, that dismissals and an empty build change nothing, and how the window title is
 * put together.
 */
#include "app/menus.h"

#include <gtest/gtest.h>

#include "app/controls.h"
#include "app/core.h"
#include "app/window_handlers.h"
#include "support/fake_desktop.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// The seven texts of the list menu; the desktop must be shown exactly this list, in this order.
const std::vector<std::string> list_items = {"打开路径", "重新下载", "播放视频", "清空列表",
                                             "复制bv号", "复制json", "退出程序"};

class MenusTest : public ::testing::Test {
protected:
    // The desktop is installed before any menu opens, so open() pops up on the fake; each choice
    // is recorded as text@target, e.g. "复制json@4".
    void SetUp() override {
        core.desktop.install(&desk);
        menus.set_handler("列表菜单", [this](const std::string& item, int target) {
            chosen.push_back(item + "@" + std::to_string(target));
        });
    }
    // Searches only the current table, so -1 comes back for any text the open menu lacks.
    int number_of(const std::string& text) {
        for (const auto& entry : menus.items())
            if (entry.text == text) return entry.number;
        return -1;
    }

    // Members are built in declaration order and destroyed in reverse, so the home exists before
    // the core and is removed after it.
    TempHome home;     // 退出程序 saves the settings
    FakeDesktop desk;  // outlives the core that calls it
    Core core;
    Menus& menus = core.menus;
    std::vector<std::string> chosen;
};

TEST_F(MenusTest, ChoiceGoesToTheNamedMenusHandlerWithTheTarget) {
    menus.set_target(4);
    menus.open("列表菜单", list_items, 60);
    ASSERT_EQ(desk.menus().size(), 1u);
    EXPECT_EQ(desk.menus()[0].items, list_items);
    EXPECT_EQ(desk.menus()[0].width, 60);
    EXPECT_EQ(menus.name(), "列表菜单");
    ASSERT_EQ(menus.items().size(), list_items.size());

    // The number is looked up, not assumed, so the test holds whatever numbering open() uses.
    menus.on_command(MenuEvent::ItemChosen, number_of("复制json"));
    EXPECT_EQ(chosen, std::vector<std::string>{"复制json@4"});
}

TEST_F(MenusTest, EventsOtherThanAChoiceChangeNothing) {
    menus.set_target(2);
    menus.open("列表菜单", list_items, 60);
    const auto before = menus.items();
    // A dismissal, whether with a real number or with -1, must neither call the handler nor end
    // the program, and it must leave the name, target and numbers as they were.
    menus.on_command(MenuEvent::Dismissed, number_of("退出程序"));
    menus.on_command(MenuEvent::Dismissed, -1);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(desk.end_codes().empty());
    EXPECT_EQ(menus.name(), "列表菜单");
    EXPECT_EQ(menus.target(), 2);
    ASSERT_EQ(menus.items().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(menus.items()[i].number, before[i].number);
}

TEST_F(MenusTest, OpeningAnotherMenuLeavesOnlyTheSecond) {
    // Wires the right click on the page titles to a one-item menu whose choice ends the program.
    install_window_handlers(core);
    menus.open("列表菜单", list_items, 60);
    // Both numbers are taken before the menu is replaced, so they can be sent to the new table
    // afterwards.
    const int stale = number_of("打开路径");
    const int stale_exit = number_of("退出程序");

    core.actions.ui_event(main_tabs, UiEvent::ContextMenu);  // right click on the page titles
    ASSERT_EQ(desk.menus().size(), 2u);
    EXPECT_EQ(desk.menus()[1].items, std::vector<std::string>{"退出程序"});
    EXPECT_EQ(desk.menus()[1].width, 60);
    EXPECT_EQ(menus.name(), "退出程序");
    ASSERT_EQ(menus.items().size(), 1u);

    // Items of the replaced menu match nothing any more.
    menus.on_command(MenuEvent::ItemChosen, stale);
    // The replaced menu's exit item has the same text as the new item, but its old number must not
    // end the program.
    menus.on_command(MenuEvent::ItemChosen, stale_exit);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(desk.end_codes().empty());

    // Only the number from the current table ends the program, with end code 0.
    menus.on_command(MenuEvent::ItemChosen, number_of("退出程序"));
    EXPECT_EQ(desk.end_codes(), std::vector<int>{0});
}

TEST_F(MenusTest, AnEmptyItemListKeepsThePreviousTableAndPopsNothingUp) {
    menus.open("列表菜单", list_items, 60);
    const auto before = menus.items();
    // An empty list keeps the old table and shows no second popup.
    menus.build({}, 60);
    EXPECT_EQ(menus.items().size(), before.size());
    EXPECT_EQ(desk.menus().size(), 1u);
}

// Empty text leaves only the program name, other text follows it after " - ", and setting empty
// text again goes back to the bare name.
TEST(WindowTitleTest, EmptyTextGivesTheProgramNameAlone) {
    Core core;
    Form& form = core.form;
    core.set_window_title("");
    EXPECT_EQ(form.text(window_frame), "Velmora");
    core.set_window_title("正在下载:1  剩余任务:0");
    EXPECT_EQ(form.text(window_frame), "Velmora - 正在下载:1  剩余任务:0");
    core.set_window_title("");
    EXPECT_EQ(form.text(window_frame), "Velmora");
}

}  // namespace
}  // namespace velmora
