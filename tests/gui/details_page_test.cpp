// The details page in the real window: a typed link, the lookup on its thread, and what the widgets then
// show.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "app/scheme.h"
#include "app/window_handlers.h"
#include "foundation/run_detached.h"
#include "gui/download_list_view.h"
#include "gui/main_window.h"
#include "gui/picture_box.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

// The window over a core started as the program starts it, with the service's hosts pointing at the fake.
class DetailsPage : public ::testing::Test {
  protected:
    // The fake desktop is installed before prepare_program_state, and the hosts are written only
    // after it, so whatever hosts the start-up leaves in the settings are replaced by the
    // fixture's. The window is then built over that core and shown. Tab page 1 is selected, and
    // processEvents lets the page appear before a test touches it.
    void SetUp() override {
        core_.desktop.install(&desktop_);
        prepare_program_state(core_);
        core_.settings.update([this](Settings& s) { s.hosts = video_.hosts(); });
        window_ = std::make_unique<MainWindow>(core_);
        window_->show();
        core_.form.set_tab_page(main_tabs, 1);
        QApplication::processEvents();
    }
    // Background work is waited for before the window is destroyed, and a wait that does not reach
    // idle fails the test instead of passing unnoticed.
    void TearDown() override {
        EXPECT_TRUE(wait_until_idle());
        window_.reset();
    }
    template <class T = QWidget>
    T* find(const std::string& name) {
        return window_->findChild<T*>(QString::fromStdString(name));
    }

    // Members are destroyed in reverse order, so the temporary home, declared first, outlives the
    // core and the window that may still use it.
    TempHome home_;
    FakeDesktop desktop_;
    Core core_;  // before the service: a transfer still running ends when the service goes
    FakeService service_;
    // It takes service_ in its constructor, so it must be declared after service_ for that member
    // to exist already.
    VideoFixture video_{service_};
    std::unique_ptr<MainWindow> window_;
};

TEST_F(DetailsPage, TypedLinkFillsThePageAndTheDownloadButtonQueues) {
    video_.serve_video("view_three_parts.json");
    auto* link = find<QLineEdit>("编辑框_解析链接");
    ASSERT_NE(link, nullptr);
    // The field is cleared first so that keyClicks types the link into an empty field rather than
    // after text the start-up may have left there.
    link->clear();
    QTest::keyClicks(link, "https://www.bilibili.com/video/BV1Ab411c7Xy");
    QTest::mouseClick(find<QPushButton>("按钮_解析链接"), Qt::LeftButton);

    auto* title = find<QLineEdit>("编辑框_视频标题");
    auto* cover = find<PictureBox>("图片框_视频封面");
    auto* portrait = find<PictureBox>("图片框_up头像");
    auto* parts = find<QComboBox>("下拉框_视频part");
    auto* sources = find<QComboBox>("下拉框_默认下载源");
    ASSERT_TRUE(title && cover && portrait && parts && sources);
    // The lookup runs off the GUI thread, so the widgets fill later; qWaitFor keeps the event loop
    // running until both the cover and all four sources have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover->has_picture() && sources->count() == 4; }, 20000));
    EXPECT_EQ(title->text(), QString::fromUtf8("测试\\\"标题\\\" 2020"));
    EXPECT_TRUE(portrait->has_picture());
    EXPECT_EQ(find<QLineEdit>("编辑框_UP名")->text(), QString::fromUtf8("上传者/合作者甲/合作者乙"));
    ASSERT_EQ(parts->count(), 3);
    EXPECT_EQ(parts->itemText(2), QString::fromUtf8("第三集"));
    EXPECT_EQ(sources->itemText(1), QString::fromUtf8("高清 1080P H.265"));

    // The user picks the second part: its streams are asked for.
    parts->setFocus();
    // With the combo box focused, Key_Down moves its selection from the first item to the second,
    // which is the user's pick of part two.
    QTest::keyClick(parts, Qt::Key_Down);
    ASSERT_TRUE(wait_until_idle());
    // The recorder keeps every stream request in order, so the exact list of two cids is compared.
    EXPECT_EQ(video_.asked_stream_cids(), (std::vector<std::string>{"1001", "1002"}));

    QTest::mouseClick(find<QPushButton>("按钮_下载4K"), Qt::LeftButton);
    ASSERT_TRUE(wait_until_idle());
    // The 4K button queues six rows, and the form's row count and the session's task list must
    // agree on that number.
    EXPECT_EQ(core_.form.row_count(download_list), 6);
    EXPECT_EQ(core_.session.tasks().size(), 6u);
    auto* list = find<DownloadListView>(download_list);
    ASSERT_NE(list, nullptr);
    // The form already has six rows, but the view's model catches up only after the binder
    // refreshes, so its row count is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->list_model()->rowCount() == 6; }, 20000));
    EXPECT_EQ(list->list_model()->data(list->list_model()->index(1, 2), Qt::DisplayRole).toString(),
              QString::fromUtf8("音频:测试标题 二零二零"));
    ASSERT_FALSE(desktop_.notices().empty());
    EXPECT_EQ(desktop_.notices().back().text, "添加下载:BV1Ab411c7Xy");
}

}  // namespace
}  // namespace velmora
