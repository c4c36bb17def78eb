// The window as a user handles it: it grows, Enter submits each box, a pasted or dropped link is taken, the
// keyboard's place is visible, Tab follows the page, and the download list keeps its columns readable.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include <tuple>
#include <vector>

#include "app/actions.h"
#include "app/control_names.h"
#include "app/download_list_presenter.h"
#include "foundation/run_detached.h"
#include "gui/download_list_view.h"
#include "gui/scheme_style.h"
#include "gui_fixture.h"
#include "support/fake_desktop.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

// Points every host at a loopback port, so lookups fail quickly. It also waits for background work
// before teardown, and can replace button handlers so that clicks are recorded instead of acted
// on.
class WindowUse : public WindowTest {
  protected:
    void SetUp() override {
        // Lookups started by a taken link fail at once instead of reaching the public service.
        core.settings.update([](Settings& s) {
            for (std::string* host : {&s.hosts.main_site, &s.hosts.api, &s.hosts.space}) *host = "http://127.0.0.1:1";
        });
        // The hosts are changed before WindowTest::SetUp so that the window built there reads
        // them.
        WindowTest::SetUp();
    }
    void TearDown() override {
        // A test may have started lookups, for example from a dropped link. Waiting up to 30 s
        // keeps that work from outliving the window and core.
        wait_until_idle(std::chrono::seconds(30));
        WindowTest::TearDown();
    }
    // Records the clicks of the buttons a box submits to.
    void record_clicks(const std::vector<std::string>& buttons) {
        for (const std::string& button : buttons) {
            // The handler ignores its two int arguments and only records the button's name, so
            // Enter in a box is observed without its real action.
            core.actions.set_handler(button, UiEvent::Click, [this, button](int, int) { clicks.push_back(button); });
        }
    }
    void show_page(int page) {
        form.set_tab_page(main_tabs, page);
        settle();
    }

    // Quitting writes the settings, so each test gets its own temporary home to write into.
    TempHome home_;  // quitting saves the settings
    std::vector<std::string> clicks;
};

TEST_F(WindowUse, TheWindowGrowsAndTheListWithIt) {
    EXPECT_EQ(window->size(), QSize(915, 577));  // the classic size to start with
    EXPECT_LT(window->minimumWidth(), 915);
    EXPECT_GT(window->maximumWidth(), 4000);
    auto* list = find<DownloadListView>(download_list);
    const int list_width = list->width();
    const int title_width = list->columnWidth(2);

    window->resize(1400, 900);
    settle();
    EXPECT_EQ(window->size(), QSize(1400, 900));
    EXPECT_EQ(find<QTabWidget>(main_tabs)->width(), 1400);
    // The window grew by 1400 - 915 = 485 px. The list grows by exactly that, and so does the
    // title column, so every other column keeps its width.
    EXPECT_EQ(list->width(), list_width + 1400 - 915);
    EXPECT_EQ(list->columnWidth(2), title_width + 1400 - 915);  // the titles take the new room
    EXPECT_GT(list->height(), 700);

    window->showMaximized();
    settle();
    EXPECT_TRUE(window->isMaximized());
}

TEST_F(WindowUse, EnterInEachBoxDoesWhatItsButtonDoes) {
    const std::vector<std::pair<const char*, const char*>> boxes = {
        {control::编辑框_解析下载, control::按钮_解析下载},   {control::编辑框_解析链接, control::按钮_解析链接},
        {control::编辑框_搜索, control::按钮_文件管理},       {control::编辑框_文件管理, control::按钮_文件管理},
        {control::编辑框_cookies, control::按钮_验证是否登录},
    };
    // All handlers are installed before the loop. Each box is then checked against the button it
    // is paired with.
    for (const auto& [box, button] : boxes) record_clicks({button});
    for (const auto& [box, button] : boxes) {
        SCOPED_TRACE(box);
        clicks.clear();
        auto* edit = find<QLineEdit>(box);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);  // the keypad's
        // Return and the keypad's Enter each submit once, so each box records its button twice.
        EXPECT_EQ(clicks, (std::vector<std::string>{button, button}));
    }
}

TEST_F(WindowUse, ADroppedLinkIsTakenWhereItBelongs) {
    struct Case {
        QString dropped;
        bool as_url;
        int page;  // where the window turns
        const char* box;
        std::string text;
    };
    // A dropped URL and a sentence holding a BV both yield the bare BV, and the window turns to
    // page 1. A space address goes to the batch box as a full listing query, and the window turns
    // to page 0.
    const std::vector<Case> cases = {
        {"https://www.bilibili.com/video/BV1De411m7Ab?p=2", true, 1, control::编辑框_解析链接, "BV1De411m7Ab"},
        {"看看这个 BV1Si411n7Gl 吧", false, 1, control::编辑框_解析链接, "BV1Si411n7Gl"},
        // A whole space waits in the batch box for Enter: a stray drop queues nothing.
        {"http://127.0.0.1:1/321", false, 0, control::编辑框_解析下载,
         "http://127.0.0.1:1/321/video?tid=0&keyword=&order=pubdate"},
    };
    record_clicks({control::按钮_解析下载});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped.toStdString());
        // Every case starts from page 2, so the page the drop turns to is always a change that can
        // be observed.
        show_page(2);
        QMimeData data;
        if (c.as_url)
            data.setUrls({QUrl(c.dropped)});
        else
            data.setText(c.dropped);
        // The drag-enter event must be accepted, or a real drag would never reach the drop. The
        // test sends both events itself.
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        settle();
        EXPECT_EQ(form.text(c.box), c.text);
        EXPECT_EQ(form.tab_page(main_tabs), c.page);
    }
    // Dropping only fills boxes: even the batch box's space link submits nothing until Enter.
    EXPECT_TRUE(clicks.empty());

    // Text without a link says so.
    show_page(0);
    QMimeData words;
    words.setText("just words");
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(form.tab_page(main_tabs), 0);
}

TEST_F(WindowUse, CtrlVOutsideABoxTakesTheClipboardsLinkInsideABoxPastes) {
    // Key clicks go to the focus widget, which needs the window to be active.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QGuiApplication::clipboard()->setText("https://www.bilibili.com/video/BV1Si411n7Gl");
    // The link box is emptied, so the BV found afterwards can only have come from the clipboard.
    form.set_text(control::编辑框_解析链接, "");
    settle();

    auto* list = find<DownloadListView>(download_list);
    list->setFocus();
    // With the list focused, the window handles Ctrl+V itself. It takes the BV out of the
    // clipboard's address and turns to page 1.
    QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(form.text(control::编辑框_解析链接), "BV1Si411n7Gl");
    EXPECT_EQ(form.tab_page(main_tabs), 1);

    // In a text box Ctrl+V is the box's own paste.
    show_page(0);
    auto* batch = find<QLineEdit>(control::编辑框_解析下载);
    batch->clear();
    batch->setFocus();
    QTest::keyClick(batch, Qt::Key_V, Qt::ControlModifier);
    settle();
    // A text box pastes the whole address unchanged and the page stays put.
    EXPECT_EQ(batch->text(), "https://www.bilibili.com/video/BV1Si411n7Gl");
    EXPECT_EQ(form.tab_page(main_tabs), 0);
}

TEST_F(WindowUse, TheKeyboardsPlaceIsVisibleOnEveryKindOfControl) {
    show_page(3);
    form.set_tab_page(settings_tabs, 0);
    settle();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // A button, a combo box, a check box and a line edit, one of each kind of control.
    for (const char* name : {control::按钮_更改目录, control::下拉框_皮肤, control::选择框_按类型分组,
                             control::编辑框_最大线程}) {
        SCOPED_TRACE(name);
        QWidget* widget = find(name);
        // Focus is first moved to another box, so the grab shows the control unfocused. The Tab
        // reason then makes the focus one that the keyboard gave.
        find(control::编辑框_下载路径)->setFocus(Qt::TabFocusReason);
        settle();
        const QImage plain = widget->grab().toImage();
        widget->setFocus(Qt::TabFocusReason);
        settle();
        ASSERT_TRUE(widget->hasFocus());
        EXPECT_NE(widget->grab().toImage(), plain);
    }
}

TEST_F(WindowUse, TabFollowsThePageFromTopToBottom) {
    show_page(1);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Starting from the link box, each Tab must land on the next control in the list, in page
    // order.
    find(control::编辑框_解析链接)->setFocus(Qt::TabFocusReason);
    const std::vector<const char*> expected = {control::按钮_解析链接, control::下拉框_视频part,
                                               control::下拉框_默认下载源, control::按钮_下载4K,
                                               control::编辑框_视频标题, control::编辑框_UP名};
    for (const char* name : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), find(name)) << name;
    }
}

TEST_F(WindowUse, ColumnsFitTheirFiguresAndKeepTheWidthsTheUserGave) {
    auto* list = find<DownloadListView>(download_list);
    const QFontMetrics metrics(list->font());
    // Each column must fit its widest likely text plus 8 px. Column 4 holds the quality label.
    for (const auto& [column, text] : std::vector<std::pair<int, QString>>{
             {kSpeedColumn, "119.4 KB/S"}, {kSizeColumn, "999.99MB"}, {kDoneColumn, "999.99MB"}, {4, "高清 1080P60 H.265"}}) {
        EXPECT_GE(list->columnWidth(column), metrics.horizontalAdvance(text) + 8) << text.toStdString();
    }

    // A resize by the user is written at once to 编辑框_列宽 as a comma-separated list. ",150," shows
    // the new width sits between two others.
    list->horizontalHeader()->resizeSection(kSpeedColumn, 150);
    settle();
    const std::string widths = form.text(control::编辑框_列宽);
    EXPECT_NE(widths.find(",150,"), std::string::npos) << widths;

    // The next window (the next start) sizes its columns as they were left.
    window.reset();
    window = std::make_unique<MainWindow>(core);
    window->show();
    settle();
    EXPECT_EQ(find<DownloadListView>(download_list)->columnWidth(kSpeedColumn), 150);
}

TEST_F(WindowUse, TheListFollowsNewRowsUnlessScrolledAway) {
    auto* list = find<DownloadListView>(download_list);
    // Each row is added and then made visible, as new downloads are. ensure_visible must scroll
    // only while the list is following its end.
    auto add_rows = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const int row = form.add_row(download_list);
            form.set_cell(download_list, row, 2, "第" + std::to_string(row) + "行");
            form.ensure_visible(download_list, row);
        }
        settle();
    };
    add_rows(60);
    QScrollBar* bar = list->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());  // following the end

    bar->setValue(5);  // the user scrolls up to read
    add_rows(10);
    // Once the user has scrolled up, the ensure_visible calls for ten new rows leave the scroll
    // position at 5.
    EXPECT_EQ(bar->value(), 5);

    bar->setValue(bar->maximum());  // back at the end: following again
    add_rows(10);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// With a tray, a ticked 隐藏到托盘 hides the window on close (without one, see NoTray).
TEST_F(WindowUse, WithATrayTheTickedBoxHidesTheWindowOnClose) {
    FakeDesktop desktop;
    // The fake desktop records end codes; an empty record after close means the program kept
    // running.
    core.desktop.install(&desktop);
    form.set_checked(control::选择框_最小化到托盘, true);
    core.settings.update([](Settings& s) { s.hide_to_tray = true; });
    // The offscreen desktop has no tray, so the window is told that one exists.
    window->set_tray(true);
    settle();
    EXPECT_TRUE(find<QCheckBox>(control::选择框_最小化到托盘)->isChecked());
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(desktop.end_codes().empty());
    // The fake desktop is uninstalled before the local that owns it is destroyed.
    core.desktop.install(nullptr);
}

TEST_F(WindowUse, NumberBoxesTakeOnlyTheirRange) {
    // A keystroke that would take the value out of range is refused. For 最大线程, "99" stops at "9"
    // while "10" is taken, and "0" and "abc" leave it empty. For 分段数, "17" stops at "1". In 滚动弹幕大小
    // the letter is dropped.
    const std::vector<std::tuple<const char*, const char*, std::string>> cases = {
        {control::编辑框_最大线程, "abc", ""}, {control::编辑框_最大线程, "99", "9"}, {control::编辑框_最大线程, "10", "10"},
        {control::编辑框_最大线程, "0", ""},  {control::编辑框_分段数, "16", "16"},  {control::编辑框_分段数, "17", "1"},
        {control::编辑框_滚动弹幕大小, "x25", "25"},
    };
    show_page(3);
    for (const auto& [name, typed, kept] : cases) {
        SCOPED_TRACE(std::string(name) + " " + typed);
        auto* box = find<QLineEdit>(name);
        box->clear();
        QTest::keyClicks(box, typed);
        EXPECT_EQ(box->text().toStdString(), kept);
    }
}

// Every text of both schemes on the skin it stands on reads at 4.5:1 at least (WCAG AA).
TEST(SchemeContrast, EveryTextReadsInBothSchemes) {
    for (const int scheme : {1, 2}) {
        SCOPED_TRACE(scheme);
        // The skin's backgrounds are derived from the scheme's text colour, so each scheme is
        // checked against its own skin.
        const Argb text = scheme_colour(scheme);
        const SkinColours skin = skin_colours(text);
        const QColor text_colour = argb_colour(text);
        const std::vector<std::pair<QColor, QColor>> pairs = {
            {text_colour, skin.window}, {text_colour, skin.page}, {text_colour, skin.field},
            {QColor(Qt::white), skin.button},
            {argb_colour(inactive_tab_colour(text)), skin.window},
            {argb_colour(about_text_colour(text)), skin.page},
        };
        for (const auto& [fore, back] : pairs) {
            // 4.5:1 is the lowest ratio accepted for any text and background pair.
            EXPECT_GE(contrast_ratio(fore, back), 4.5) << fore.name().toStdString() << " on " << back.name().toStdString();
        }
        // The list's state colours are made readable on either field, keeping their hue.
        for (const Argb state : {kColourDone, kColourFailed, kColourMerged}) {
            // Each state colour is passed through readable_colour before it is measured, as the
            // list shows it.
            const QColor shown = readable_colour(argb_colour(state), skin.field);
            EXPECT_GE(contrast_ratio(shown, skin.field), 4.5) << argb_colour(state).name().toStdString();
        }
    }
    // A colour that already reads on the field comes back unchanged.
    EXPECT_EQ(readable_colour(QColor("#00ACFF"), QColor("#2f3136")), QColor("#00ACFF"));  // readable already
}

}  // namespace
}  // namespace velmora
