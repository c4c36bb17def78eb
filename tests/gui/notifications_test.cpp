// Desktop notifications through the freedesktop service on the session bus. Run under dbus-run-session by
// ctest (gui.notifications); without a session bus it has nothing to talk to and is skipped.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gui/main_window.h"
#include "gui/qt_desktop.h"
#include "gui_fixture.h"

namespace velmora {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Plays the notification service: records each Notify call and answers it with an id.
class NotificationService : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QStringLiteral("Notify")) return false;
        calls.push_back(message.arguments());
        connection.send(message.createReply(QVariantList{static_cast<uint>(calls.size())}));
        return true;
    }
    std::vector<QVariantList> calls;
};

using DesktopNotifications = WindowTest;

TEST_F(DesktopNotifications, ReachTheServiceOnlyWhenOneRuns) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus (ctest runs this under dbus-run-session)";
    QtDesktop desktop(window.get(), core.menus);
    NotificationService service;
    ASSERT_TRUE(bus.registerVirtualObject(kPath, &service));

    // No service of that name on the bus: nothing is sent.
    desktop.notify("下载完成", "2个任务完成");
    QTest::qWait(50);
    EXPECT_TRUE(service.calls.empty());

    ASSERT_TRUE(bus.registerService(kService));
    desktop.notify("下载完成", "2个任务完成, 1个失败");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls.empty(); }, 10000));
    const QVariantList& call = service.calls.front();
    ASSERT_EQ(call.size(), 8);
    EXPECT_EQ(call[0].toString(), "Velmora");                   // the program
    EXPECT_EQ(call[2].toString(), "org.velmora.Velmora");       // its icon
    EXPECT_EQ(call[3].toString(), "下载完成");                   // summary
    EXPECT_EQ(call[4].toString(), "2个任务完成, 1个失败");        // body
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

}  // namespace
}  // namespace velmora
