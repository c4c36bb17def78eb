/*
 * Runs QtDesktop, the Qt implementation of core.desktop, against the real main window to check
 * notices, menus, the clipboard, thumbnails and window visibility. The fixture installs it after
 * the window exists and uninstalls it before the base teardown. Several tests call core.desktop
 * from a std::thread while the GUI thread waits in its event loop, and each such call has to
 * finish before the wait ends.
 */
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>

#include <thread>

#include "app/notice_layout.h"
#include "app/menus.h"
#include "gui/qt_desktop.h"
#include "gui_fixture.h"

namespace velmora {
namespace {

class QtDesktopTest : public WindowTest {
protected:
    // The base SetUp runs first because QtDesktop is built on the window it creates.
    void SetUp() override {
        WindowTest::SetUp();
        desk = std::make_unique<QtDesktop>(window.get(), core.menus);
        core.desktop.install(desk.get());
    }
    // Teardown is the reverse of setup. core.desktop is cleared before the QtDesktop is destroyed,
    // so it never points at a freed object.
    void TearDown() override {
        core.desktop.install(nullptr);
        desk.reset();
        WindowTest::TearDown();
    }
    QList<NoticeWidget*> notices() { return window->findChildren<NoticeWidget*>(); }

    std::unique_ptr<QtDesktop> desk;
};

// Short texts get width 230 and the longer failure text 350, yet both share the left edge 915 / 2
// - 115 = 342. Target tops step up by 60 pixels from 80 above the bottom edge. Only the "完成" and
// "失败" kinds carry an icon, and a "提示" notice does not even create the icon label.
TEST_F(QtDesktopTest, NoticesFromAWorkerStackSizeAndCarryTheirIcons) {
    std::thread worker([this] {
        core.desktop.show_notice("任务添加完成", "完成");
        core.desktop.show_notice("登录失败,请重新获取二维码登录", "失败");
        core.desktop.show_notice("正在加载文件列表", "提示");
    });
    worker.join();
    ASSERT_TRUE(wait_for([&] { return notices().size() == 3; }));
    std::map<QString, NoticeWidget*> by_text;
    for (NoticeWidget* notice : notices()) by_text[notice->text()] = notice;
    NoticeWidget* done = by_text["任务添加完成"];
    NoticeWidget* failed = by_text["登录失败,请重新获取二维码登录"];
    NoticeWidget* plain = by_text["正在加载文件列表"];
    ASSERT_TRUE(done && failed && plain);

    EXPECT_EQ(done->width(), 230);
    EXPECT_EQ(failed->width(), 350);
    EXPECT_EQ(done->x(), 915 / 2 - 115);
    EXPECT_EQ(failed->x(), done->x());
    EXPECT_TRUE(done->has_icon());
    EXPECT_TRUE(failed->has_icon());
    EXPECT_FALSE(plain->has_icon());
    EXPECT_EQ(plain->findChild<QLabel*>("notice_icon"), nullptr);
    // They rise from the lower edge and stack upwards, clear of the box at the top of the page.
    const int bottom = window->height();
    EXPECT_EQ(done->target_top(), bottom - 80);
    EXPECT_EQ(failed->target_top(), bottom - 140);
    EXPECT_EQ(plain->target_top(), bottom - 200);
    QWidget* link_box = find("编辑框_解析下载");
    const QRect box(link_box->mapTo(window.get(), QPoint(0, 0)), link_box->size());
    for (NoticeWidget* notice : {done, failed, plain}) {
        EXPECT_FALSE(QRect(notice->x(), notice->target_top(), notice->width(), notice->height()).intersects(box));
    }

    // Each springs up to its place and holds there.
    EXPECT_TRUE(wait_for([&] {
        return done->y() == bottom - 80 && failed->y() == bottom - 140 && plain->y() == bottom - 200;
    }));
    // Then all glide away and are destroyed.
    EXPECT_TRUE(wait_for([&] { return notices().empty(); }));
    EXPECT_EQ(window->notices().visible_count(), 0);
}

// A failure the user must act on stays after the others have gone, until it is clicked away.
TEST_F(QtDesktopTest, AStayingNoticeOutlastsTheOthersUntilClicked) {
    core.desktop.show_notice("登录已失效,请重新登录", kStayingFailure);
    core.desktop.show_notice("任务添加完成", "完成");
    ASSERT_TRUE(wait_for([&] { return notices().size() == 2; }));
    // The first wait sees both notices, and the second waits until the ordinary one has left.
    ASSERT_TRUE(wait_for([&] { return notices().size() == 1; }));
    NoticeWidget* staying = notices().at(0);
    EXPECT_EQ(staying->text(), "登录已失效,请重新登录");
    EXPECT_TRUE(staying->has_icon());
    QTest::mouseClick(staying, Qt::LeftButton);
    EXPECT_TRUE(wait_for([&] { return notices().empty(); }));
}

TEST_F(QtDesktopTest, AChosenItemComesBackThroughTheMenuCommand) {
    std::vector<std::string> chosen;
    // The handler receives the chosen item's text and the target set before the menu opened, so
    // triggering item 1 records "复制json@3".
    core.menus.set_handler("列表菜单", [&](const std::string& item, int target) {
        chosen.push_back(item + "@" + std::to_string(target));
    });
    core.menus.set_target(3);
    core.menus.open("列表菜单", {"打开路径", "复制json", "退出程序"}, 60);
    QPointer<QMenu> first = desk->current_menu();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->actions().size(), 3);
    EXPECT_GE(first->minimumWidth(), 60);
    first->actions()[1]->trigger();
    EXPECT_EQ(chosen, std::vector<std::string>{"复制json@3"});

    // A second menu replaces the first.
    core.menus.open("列表菜单", {"打开路径", "重新下载"}, 60);
    QApplication::processEvents();
    // The QPointer turns null once the first menu is destroyed, which shows that opening a second
    // menu replaced it.
    EXPECT_TRUE(wait_for([&] { return first.isNull(); }));
    ASSERT_TRUE(desk->current_menu());
    EXPECT_EQ(desk->current_menu()->actions()[1]->text(), "重新下载");
    desk->current_menu()->close();
}

TEST_F(QtDesktopTest, ClipboardFromAnotherThread) {
    std::string read_back;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        core.desktop.set_clipboard_text("BV1m341117Ex 视频");
        read_back = core.desktop.clipboard_text();
        done = true;
    });
    ASSERT_TRUE(wait_for([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(read_back, "BV1m341117Ex 视频");
    EXPECT_EQ(desk->clipboard_text(), "BV1m341117Ex 视频");
}

// A 400 by 300 picture fitted into 231 by 138 is limited by height: 138 / 300 is 0.46, and 400
// times 0.46 gives a width of 184. Data that is not a picture, or a zero width, gives empty text.
TEST_F(QtDesktopTest, ThumbnailsKeepProportionsAndRefuseGarbage) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");

    const std::string png = desk->thumbnail_png(jpeg.toStdString(), 231, 138);
    QImage thumbnail;
    ASSERT_TRUE(thumbnail.loadFromData(QByteArray::fromStdString(png), "PNG"));
    EXPECT_EQ(thumbnail.size(), QSize(184, 138));
    EXPECT_EQ(desk->thumbnail_png("not a picture", 231, 138), "");
    EXPECT_EQ(desk->thumbnail_png(jpeg.toStdString(), 0, 138), "");
}

TEST_F(QtDesktopTest, WindowVisibility) {
    std::atomic<bool> done{false};
    // It starts true, so the check below passes only if the worker really reads the window as
    // hidden.
    bool hidden_seen = true;
    std::thread worker([&] {
        core.desktop.hide_window();
        hidden_seen = core.desktop.window_visible();
        core.desktop.show_window();
        done = true;
    });
    ASSERT_TRUE(wait_for([&] { return done.load(); }));
    worker.join();
    EXPECT_FALSE(hidden_seen);
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace velmora
