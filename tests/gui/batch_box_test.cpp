// The batch box in the real window: a space link typed into 下载管理 and a click of 解析下载 fill the download
// list with every video of the space, and the box shows the link the listing was made from.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "app/controls.h"
#include "app/core.h"
#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "gui/download_list_view.h"
#include "gui/main_window.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/listing_fixture.h"
#include "support/temp_home.h"
#include "support/video_fixture.h"

namespace velmora {
namespace {

TEST(BatchBox, ASpaceLinkFillsTheDownloadListFromTheWindow) {
    TempHome home;
    FakeDesktop desktop;
    Core core;
    FakeService service;
    VideoFixture videos(service);
    ListingFixture listings(service);
    const std::vector<std::string> space = numbered_bvids(1, 40);
    serve_listed_videos(videos, service, space);
    listings.serve_space(321, {.bvids = space});

    core.desktop.install(&desktop);
    prepare_program_state(core);
    core.settings.update([&](Settings& s) {
        s.hosts = videos.hosts();
        s.cookies.clear();  // one row per video
    });
    MainWindow window(core);
    window.show();
    core.form.set_tab_page(main_tabs, 0);
    QApplication::processEvents();

    auto* box = window.findChild<QLineEdit*>("编辑框_解析下载");
    auto* button = window.findChild<QPushButton*>("按钮_解析下载");
    auto* list = window.findChild<DownloadListView*>(download_list);
    ASSERT_TRUE(box && button && list);
    box->clear();
    QTest::keyClicks(box, QString::fromStdString(service.base_url() + "/321"));
    QTest::mouseClick(button, Qt::LeftButton);

    ASSERT_TRUE(QTest::qWaitFor([&] { return list->list_model()->rowCount() == 40; }, 20000));
    ASSERT_TRUE(wait_until_idle());
    const std::string rewritten = service.base_url() + "/321/video?tid=0&keyword=&order=pubdate";
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->text().toStdString() == rewritten; }, 20000));
    ASSERT_FALSE(desktop.notices().empty());
    EXPECT_EQ(desktop.notices().back().text, "任务添加完成");
    EXPECT_EQ(core.session.tasks().front().bvid, numbered_bvid(40));
    core.desktop.install(nullptr);
}

}  // namespace
}  // namespace velmora
