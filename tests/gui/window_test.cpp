/*
 * Checks the main window that the WindowTest fixture builds. Every entry in the controls() table
 * exists on its page with its table visibility, and every timer entry runs at its table interval.
 * The two tab sets carry their page titles, secret fields are masked, and the download list has
 * ten columns. The startup defaults and the dark scheme's colours show, and switching to scheme 2
 * turns the text dark.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

#include "gui/download_list_view.h"
#include "library/layout.h"
#include "gui_fixture.h"

namespace velmora {
namespace {

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, EveryControlIsBuiltOnItsPage) {
    EXPECT_EQ(window->size(), QSize(915, 577));
    EXPECT_EQ(window->windowTitle(), "Velmora");
    // Window entries are skipped. Timers are not widgets, so they are found as QTimer children by
    // name and must already be running.
    for (const auto& entry : controls()) {
        if (entry.kind == ControlKind::Window) continue;
        if (entry.kind == ControlKind::Timer) {
            auto* timer = window->findChild<QTimer*>(QString::fromStdString(entry.name));
            ASSERT_NE(timer, nullptr) << entry.name;
            EXPECT_EQ(timer->interval(), entry.interval);
            EXPECT_TRUE(timer->isActive());
            continue;
        }
        QWidget* widget = find(entry.name);
        ASSERT_NE(widget, nullptr) << entry.name;
        // Entries with an empty page name get no placement check, only existence and visibility.
        if (!entry.page.empty()) {
            QWidget* page = window->page(entry.page);
            ASSERT_NE(page, nullptr) << entry.page;
            EXPECT_TRUE(page->isAncestorOf(widget)) << entry.name << " is not on " << entry.page;
        }
        // isHidden is true only for widgets hidden on their own. Controls on a page that is not
        // selected therefore still count as shown.
        EXPECT_EQ(widget->isHidden(), !entry.shown) << entry.name;
    }
}

TEST_F(MainWindowTest, PagesMaskedFieldsAndTheDownloadListColumns) {
    auto* tabs = find<QTabWidget>(main_tabs);
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(0), "下载管理");
    EXPECT_EQ(tabs->tabText(3), "程序设置");
    EXPECT_EQ(tabs->tabText(4), "订阅");
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The tabs start 32 px down, and 545 = 577 - 32 fills the rest of the window's height.
    EXPECT_EQ(tabs->geometry(), QRect(0, 32, 915, 545));  // below the title bar, to the window's edges
    auto* settings = find<QTabWidget>(settings_tabs);
    ASSERT_EQ(settings->count(), 5);
    EXPECT_EQ(settings->tabText(2), "emby");
    EXPECT_EQ(settings->tabText(4), "关于");

    EXPECT_EQ(find<QLineEdit>("编辑框_cookies")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(find<QLineEdit>("编辑框_emby_api")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(find<QLineEdit>("编辑框_emby_url")->echoMode(), QLineEdit::Normal);

    auto* list = find<DownloadListView>(download_list);
    ASSERT_EQ(list->model()->columnCount(), 10);
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "序号");
    EXPECT_EQ(list->model()->headerData(9, Qt::Horizontal).toString(), "状态");
    // A section size of 1 means column 0 is kept one pixel wide rather than hidden; a hidden
    // section would report 0.
    EXPECT_EQ(list->horizontalHeader()->sectionSize(0), 1);
    EXPECT_GE(list->horizontalHeader()->sectionSize(2), 200);  // 标题 takes the room the others leave
}

TEST_F(MainWindowTest, DefaultsAndTheDarkSchemeShowAtStart) {
    EXPECT_EQ(find<QLineEdit>("编辑框_解析链接")->text(), "BV1m341117Ex");
    EXPECT_EQ(find<QLineEdit>("编辑框_最大线程")->text(), "5");
    // The folder boxes show where downloads go while they are empty.
    for (const char* box : {"编辑框_下载路径", "编辑框_文件管理"}) {
        EXPECT_EQ(find<QLineEdit>(box)->text(), "");
        // With the box empty, the placeholder is download_root("") — the folder downloads go to
        // when no path is set.
        EXPECT_EQ(find<QLineEdit>(box)->placeholderText().toStdString(), download_root("")) << box;
    }
    EXPECT_TRUE(find<QPlainTextEdit>("编辑框_弹幕样式")->toPlainText().startsWith("Style: R2L,黑体,大小参数"));
    auto* hot_key = find<QComboBox>("下拉框_热键");
    ASSERT_EQ(hot_key->count(), 13);
    EXPECT_EQ(hot_key->currentText(), "无");
    EXPECT_EQ(find<QComboBox>("下拉框_皮肤")->currentText(), "黑色");
    EXPECT_EQ(find<QLabel>("标签_当前版本")->text(), "当前版本: 0.1.3");
    EXPECT_EQ(find<QCheckBox>("选择框_最小化到托盘")->text(), "隐藏到托盘");
    EXPECT_EQ(find<QLabel>("title_text")->text(), "Velmora");
    EXPECT_TRUE(find("title_badge")->isHidden());  // no badge until the login state is known

    EXPECT_EQ(text_colour(find("标签_呼出快捷键")), QColor(Qt::white));
    EXPECT_EQ(text_colour(find("caption:编辑框_视频标题")), QColor(Qt::white));
    EXPECT_EQ(text_colour(find("title_text")), QColor(Qt::white));
    EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 100);
    auto* tabs = find<QTabWidget>(main_tabs);
    EXPECT_EQ(tabs->tabBar()->tabTextColor(0), QColor(Qt::white));
    // The inactive tab text is derived from the scheme's white through inactive_tab_colour, not
    // set separately.
    EXPECT_EQ(tabs->tabBar()->tabTextColor(1), QColor::fromRgba(inactive_tab_colour(0xFFFFFFFFu)));

    // The light scheme turns the text black on light skins.
    apply_scheme_colours(form, core.scheme_text_colour, 2);
    // The colours change through the form, so events must be processed before the widgets are
    // read.
    settle();
    EXPECT_EQ(text_colour(find("标签_呼出快捷键")), QColor::fromRgba(0xFE000000));
    EXPECT_EQ(text_colour(find("caption:编辑框_视频标题")).lightness(), 0);
    EXPECT_GT(window->palette().color(QPalette::Window).lightness(), 200);
    // Scheme 1 is applied again so the window ends the test in its dark colours.
    apply_scheme_colours(form, core.scheme_text_colour, 1);
}

}  // namespace
}  // namespace velmora
