/*
 * Drives the real main window through the WindowTest fixture to check that the form and the Qt
 * widgets stay bound both ways. Typing and clicking update the form and reach registered handlers,
 * and form writes from another thread appear in the widgets. BindingTest adds a recorder that logs
 * each handled event as "control:index/previous", in order, so a test can compare the whole
 * sequence at once. After form writes the tests call settle() or wait_for(), so the widgets are
 * checked only after the event loop has run.
 */
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>

#include <thread>

#include "app/actions.h"
#include "app/window_handlers.h"
#include "gui/card_view.h"
#include "gui/download_list_view.h"
#include "gui/picture_box.h"
#include "gui_fixture.h"
#include "support/fake_desktop.h"

namespace velmora {
namespace {

// Encodes a solid-colour image as PNG in memory, giving picture data in the std::string form that
// set_picture and set_card_picture take.
std::string png_bytes(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class BindingTest : public WindowTest {
protected:
    // Records the events of a control as "index/previous".
    void record(const std::string& control, UiEvent event) {
        // Buttons, check boxes and labels report -1/-1, a combo box reports the new and the old
        // index, and a page switch reports the new and the old page.
        core.actions.set_handler(control, event, [this, control](int index, int previous) {
            events.push_back(control + ":" + std::to_string(index) + "/" + std::to_string(previous));
        });
    }
    std::vector<std::string> events;
};

// Each box is read back through form.text. In the plain text edit the Return key becomes "\n" in
// the form.
TEST_F(BindingTest, TypedTextLandsInTheForm) {
    auto* link = find<QLineEdit>("编辑框_解析链接");
    link->clear();
    QTest::keyClicks(link, "BV1abc");
    EXPECT_EQ(form.text("编辑框_解析链接"), "BV1abc");

    auto* cookies = find<QLineEdit>("编辑框_cookies");
    QTest::keyClicks(cookies, "SESSDATA=1");
    EXPECT_EQ(form.text("编辑框_cookies"), "SESSDATA=1");

    auto* style = find<QPlainTextEdit>("编辑框_弹幕样式");
    style->clear();
    QTest::keyClicks(style, "Style: A");
    QTest::keyClick(style, Qt::Key_Return);
    QTest::keyClicks(style, "B");
    EXPECT_EQ(form.text("编辑框_弹幕样式"), "Style: A\nB");
}

// Every setter runs on a worker thread. The test waits until the combo box shows the selection
// made there before it checks the other widgets.
TEST_F(BindingTest, FormChangesFromAnotherThreadShowInTheWidgets) {
    const std::string cover = png_bytes(64, 40, Qt::red);
    std::thread writer([&] {
        form.set_text("编辑框_视频标题", "猫和老鼠");
        form.set_text("标签_用户信息", "等级：6");
        // Colours are ARGB, so 0xFFFF0000 is expected back as red and 0xFF00FF00 as green.
        form.set_colour("标签_用户信息", 0xFFFF0000);
        form.set_checked("选择框_监控剪辑版", true);
        form.clear_combo_items("下拉框_默认下载源");
        form.add_combo_item("下拉框_默认下载源", {"1080P 高清", 80, 0xFF00FF00});
        form.add_combo_item("下拉框_默认下载源", {"720P 高清", 64, 0xFF00FF00});
        form.set_selected("下拉框_默认下载源", 1);
        form.set_tab_page(main_tabs, 1);
        form.set_picture("图片框_视频封面", cover);
        form.set_text("编辑框_弹幕样式", "line 1\nline 2");
        form.set_visible("按钮_下载4K", false);
        form.set_text(window_frame, "Velmora - 正在下载:1");
        form.set_picture(window_frame, cover);  // the membership badge
    });
    writer.join();
    auto* combo = find<QComboBox>("下拉框_默认下载源");
    ASSERT_TRUE(wait_for([&] { return combo->currentIndex() == 1; }));
    EXPECT_EQ(find<QLineEdit>("编辑框_视频标题")->text(), "猫和老鼠");
    EXPECT_EQ(find<QLabel>("标签_用户信息")->text(), "等级：6");
    EXPECT_EQ(text_colour(find("标签_用户信息")), QColor(Qt::red));
    EXPECT_TRUE(find<QCheckBox>("选择框_监控剪辑版")->isChecked());
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), "720P 高清");
    EXPECT_EQ(combo->itemData(0).toLongLong(), 80);
    EXPECT_EQ(combo->itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(find<QTabWidget>(main_tabs)->currentIndex(), 1);
    EXPECT_TRUE(find<PictureBox>("图片框_视频封面")->has_picture());
    EXPECT_EQ(find<QPlainTextEdit>("编辑框_弹幕样式")->toPlainText(), "line 1\nline 2");
    EXPECT_TRUE(find("按钮_下载4K")->isHidden());
    EXPECT_EQ(find<QLabel>("title_text")->text(), "Velmora - 正在下载:1");
    EXPECT_EQ(window->windowTitle(), "Velmora - 正在下载:1");
    EXPECT_FALSE(find("title_badge")->isHidden());
    // Every widget refresh must have happened on the GUI thread.
    EXPECT_EQ(window->binder().refreshes_off_thread(), 0);

    // Programmatic updates are not mistaken for user edits.
    EXPECT_EQ(form.text("编辑框_弹幕样式"), "line 1\nline 2");
    EXPECT_TRUE(events.empty());
}

TEST_F(BindingTest, ClicksChoicesAndPageSwitchesReachTheHandlers) {
    record("按钮_解析链接", UiEvent::Click);
    record("选择框_开机启动", UiEvent::Click);
    record("标签_默认下载目录", UiEvent::Click);
    record("下拉框_热键", UiEvent::Selected);
    record(main_tabs, UiEvent::PageSwitch);

    QTest::mouseClick(find<QPushButton>("按钮_解析链接"), Qt::LeftButton);
    EXPECT_EQ(events, std::vector<std::string>{"按钮_解析链接:-1/-1"});

    // The controls clicked next are on page 3. That page has to be shown first, and the switch is
    // itself recorded as "3/0".
    form.set_tab_page(main_tabs, 3);
    settle();
    auto* autostart = find<QCheckBox>("选择框_开机启动");
    QTest::mouseClick(autostart, Qt::LeftButton, {}, QPoint(8, autostart->height() / 2));
    EXPECT_TRUE(form.checked("选择框_开机启动"));  // the handler finds the new state in the form
    QTest::mouseClick(find<QLabel>("标签_默认下载目录"), Qt::LeftButton);

    auto* hot_key = find<QComboBox>("下拉框_热键");
    hot_key->setFocus();
    // Down moves the selection from item 0 to 1, which gives "1/0". form.text then returns that
    // item's text.
    QTest::keyClick(hot_key, Qt::Key_Down);
    EXPECT_EQ(form.selected("下拉框_热键"), 1);
    EXPECT_EQ(form.text("下拉框_热键"), "F1");

    auto* bar = find<QTabWidget>(main_tabs)->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(form.tab_page(main_tabs), 2);

    // The program's own switch to the settings page counts as a page switch too.
    const std::vector<std::string> expected = {"按钮_解析链接:-1/-1",    "选择夹_组件:3/0", "选择框_开机启动:-1/-1",
                                               "标签_默认下载目录:-1/-1", "下拉框_热键:1/0", "选择夹_组件:2/3"};
    EXPECT_EQ(events, expected);
}

// Right-clicking a tab goes through the window handlers to the desktop menu. FakeDesktop records
// the one menu with its items and width. The local desktop is uninstalled before the checks so
// core never keeps a pointer to it.
TEST_F(BindingTest, TabContextMenuOffersTheExit) {
    FakeDesktop desk;
    core.desktop.install(&desk);
    install_window_handlers(core);
    auto* bar = find<QTabWidget>(main_tabs)->tabBar();
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, bar->tabRect(0).center(), bar->mapToGlobal(bar->tabRect(0).center()));
    QApplication::sendEvent(bar, &menu_event);
    core.desktop.install(nullptr);
    ASSERT_EQ(desk.menus().size(), 1u);
    EXPECT_EQ(desk.menus()[0].items, std::vector<std::string>{"退出程序"});
    EXPECT_EQ(desk.menus()[0].width, 60);
}

TEST_F(BindingTest, DownloadListRowsCellsColoursAndRowMenu) {
    record(download_list, UiEvent::RowMenu);
    auto* view = find<DownloadListView>(download_list);
    for (int i = 0; i < 3; ++i) {
        const int row = form.add_row(download_list);
        form.set_cell(download_list, row, 1, std::to_string(row));
        form.set_cell(download_list, row, 9, "等待下载");
    }
    // The white row colour shows in cells without their own colour, such as column 2, while column
    // 9's own green wins.
    form.set_row_colour(download_list, 1, 0xFFFFFFFF);
    form.set_cell_colour(download_list, 1, 9, 0xFF00FF00);
    form.ensure_visible(download_list, 2);
    settle();
    auto* model = view->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->index(2, 1).data().toString(), "2");
    EXPECT_EQ(model->index(1, 9).data().toString(), "等待下载");
    EXPECT_EQ(model->index(1, 9).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::green));
    EXPECT_EQ(model->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));

    // The list is on page 0, and the context-menu position comes from the laid-out cell, so that
    // page must be current. The event reports row 1 with -1 as previous.
    form.set_tab_page(main_tabs, 0);
    settle();
    const QPoint cell = view->visualRect(model->index(1, 3)).center();
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, cell, view->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(view->viewport(), &menu_event);
    EXPECT_EQ(events, std::vector<std::string>{"超级列表框_下载列表:1/-1"});

    // Resting on a cell shows its whole text in a tip.
    form.set_cell(download_list, 1, 2, "视频:一个很长的标题，列宽放不下的部分在提示里看得到");
    settle();
    // Emitting entered directly stands in for the pointer resting on the cell.
    emit view->entered(model->index(1, 2));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "视频:一个很长的标题，列宽放不下的部分在提示里看得到");
    QToolTip::hideText();

    form.delete_all_rows(download_list);
    settle();
    EXPECT_EQ(model->rowCount(), 0);
    // After delete_all_rows the row numbers start again at 0.
    EXPECT_EQ(form.add_row(download_list), 0);
    settle();
    EXPECT_EQ(model->rowCount(), 1);
}

// A card added with an empty picture has a null decoration until set_card_picture supplies one.
// CardShown is raised once per card: after a forced repaint the log still holds exactly two
// entries.
TEST_F(BindingTest, CardsShowTheirPictureTitleAndEvents) {
    record(library_cards, UiEvent::CardShown);
    record(library_cards, UiEvent::CardPlay);
    form.add_card(library_cards, {"", "第一部", "/lib/a/tvshow.nfo"});
    form.add_card(library_cards, {"", "第二部", "/lib/b/tvshow.nfo"});
    form.set_tab_page(main_tabs, 2);
    settle();
    auto* view = find<CardView>(library_cards);
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), "第二部");
    EXPECT_TRUE(view->model()->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());

    // Both cards are drawn and each is announced once.
    ASSERT_TRUE(wait_for([&] { return events.size() >= 2; }));
    view->viewport()->repaint();
    QApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::string>{"图标列表框_文件管理:0/-1", "图标列表框_文件管理:1/-1"}));

    form.set_card_picture(library_cards, 1, png_bytes(231, 138, Qt::blue));
    settle();
    EXPECT_FALSE(view->model()->index(1, 0).data(Qt::DecorationRole).value<QPixmap>().isNull());

    events.clear();
    // play_rect is relative to a card, so its centre is offset by the card's top-left in the
    // viewport.
    const QPoint play = view->visualRect(view->model()->index(1, 0)).topLeft() + CardView::play_rect().center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, play);
    EXPECT_EQ(events, std::vector<std::string>{"图标列表框_文件管理:1/-1"});
}

}  // namespace
}  // namespace velmora
