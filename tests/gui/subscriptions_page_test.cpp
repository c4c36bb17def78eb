// The subscriptions in the real window: 订阅 beside 解析下载 fills the 订阅 page's list, whose header names its
// columns, and the download list's saved widths are not the subscription list's.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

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

// The fake service serves three numbered videos and a space 321 that lists them under the author
// 页面UP主. The settings' hosts are pointed at that fake and its cookies cleared before the window is
// built, so the window reads these settings from the start.
TEST(SubscriptionsPage, TheSubscribeButtonFillsTheSubscriptionList) {
    TempHome home;
    FakeDesktop desktop;
    Core core;
    FakeService service;
    VideoFixture videos(service);
    ListingFixture listings(service);
    serve_listed_videos(videos, service, numbered_bvids(1, 3));
    listings.serve_space(321, {.bvids = numbered_bvids(1, 3), .author = "页面UP主"});

    core.desktop.install(&desktop);
    prepare_program_state(core);
    core.settings.update([&](Settings& s) {
        s.hosts = videos.hosts();
        s.cookies.clear();
    });
    MainWindow window(core);
    window.show();
    // Tab 0 is selected and pending events are run, so the window is laid out before its controls
    // are looked up.
    core.form.set_tab_page(main_tabs, 0);
    QApplication::processEvents();

    auto* box = window.findChild<QLineEdit*>("编辑框_解析下载");
    auto* subscribe = window.findChild<QPushButton*>("按钮_订阅");
    auto* list = window.findChild<DownloadListView*>(subscription_list);
    auto* tabs = window.findChild<QTabWidget*>(main_tabs);
    ASSERT_TRUE(box && subscribe && list && tabs);
    EXPECT_EQ(subscribe->text().toStdString(), "订阅");
    EXPECT_EQ(tabs->tabText(4).toStdString(), "订阅");
    EXPECT_TRUE(tabs->widget(4)->isAncestorOf(list));
    EXPECT_TRUE(tabs->widget(4)->isAncestorOf(window.findChild<QPushButton*>("按钮_立即检查")));
    box->clear();
    // The typed address is the fake service's base plus "/321", the space served above.
    QTest::keyClicks(box, QString::fromStdString(service.base_url() + "/321"));
    const std::string widths = core.form.text(control::编辑框_列宽);
    QTest::mouseClick(subscribe, Qt::LeftButton);

    // Subscribing runs in the background. The test first waits up to 20 s for the row, then for
    // idle, then for its cells: author in column 2 and 3 in column 4 (上次新增), one per listed video.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->list_model()->rowCount() == 1; }, 20000));
    ASSERT_TRUE(wait_until_idle());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return list->list_model()->index(0, 2).data().toString() == QStringLiteral("页面UP主") &&
               list->list_model()->index(0, 4).data().toString() == QStringLiteral("3");
    }, 20000));
    const QStringList header = {"序号", "类型", "标题", "上次检查", "上次新增", "失败"};
    for (int c = 0; c < header.size(); ++c) {
        EXPECT_EQ(list->list_model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), header[c]);
    }
    list->horizontalHeader()->resizeSection(1, 200);
    QApplication::processEvents();
    EXPECT_EQ(core.form.text(control::编辑框_列宽), widths);
    // The fake desktop is uninstalled before the locals that own it go out of scope.
    core.desktop.install(nullptr);
}

}  // namespace
}  // namespace velmora
