// The window without a tray, and one running copy: a second start asks the first to show its window and ends.
#include <QCheckBox>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gui/single_instance.h"
#include "gui/tray_icon.h"
#include "gui_fixture.h"
#include "support/fake_desktop.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

class NoTray : public WindowTest {
protected:
    void SetUp() override {
        core.desktop.install(&desk);
        WindowTest::SetUp();
    }
    TempHome home;
    FakeDesktop desk;
};

TEST_F(NoTray, ClosingEndsTheProgramWhateverTheBoxSaysAndTheBoxReadsUnticked) {
    // The offscreen desktop has no tray, as many desktops have none: there is nowhere to hide the window.
    auto* box = find<QCheckBox>("选择框_最小化到托盘");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->toolTip().isEmpty());

    core.settings.update([](Settings& s) { s.hide_to_tray = true; });
    core.settings_presenter.start();
    settle();
    ASSERT_TRUE(core.settings.get().hide_to_tray);
    EXPECT_FALSE(box->isChecked());
    form.set_text("编辑框_下载路径", home.path() + "/before-the-exit");
    window->close();
    EXPECT_EQ(desk.end_codes(), std::vector<int>{0});
    // The settings were saved before the end.
    std::ifstream file(home.path() + "/配置/Velmora配置.ini");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("编辑框_下载路径=" + home.path() + "/before-the-exit"), std::string::npos) << text;
}

TEST(TrayIcon, OffersTheExitThatEndsTheProgram) {
    int shown = 0;
    int ended = 0;
    TrayIcon tray(QIcon(":/velmora.svg"), [&shown] { ++shown; }, [&ended] { ++ended; });
    EXPECT_EQ(tray.show(), TrayIcon::available());
    const QList<QAction*> items = tray.menu().actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), "退出程序");
    items[0]->trigger();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(shown, 0);
}

QProcessEnvironment program_environment(const TempHome& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VELMORA_HOME", QString::fromStdString(home.path()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.config()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

TEST(SingleInstance, ASecondCopyShowsTheFirstsWindowAndEndsWithZero) {
    TempHome home;
    SingleInstance first;
    EXPECT_FALSE(first.ask_running_copy());  // nobody runs yet
    int shown = 0;
    ASSERT_TRUE(first.listen([&shown] { ++shown; }));

    QProcess second;
    second.setProcessEnvironment(program_environment(home));
    second.start(VELMORA_PROGRAM, {});
    ASSERT_TRUE(second.waitForStarted(60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning && shown > 0; }, 60000))
        << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(shown, 1);
    // The second copy touched nothing of the first's home.
    EXPECT_FALSE(std::filesystem::exists(home.path() + "/配置/Velmora配置.ini"));
}

TEST(SingleInstance, ACopyThatDidNotEndCleanlyDoesNotStopTheNextStart) {
    TempHome home;
    // What a killed copy leaves: the socket's file, bound once, with nobody listening.
    const std::string path = SingleInstance::socket_name().toStdString();
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    SingleInstance next;
    EXPECT_FALSE(next.ask_running_copy());
    EXPECT_TRUE(next.listen([] {}));
    // Another home folder is another program's.
    TempHome other;
    SingleInstance elsewhere;
    EXPECT_FALSE(elsewhere.ask_running_copy());
}

}  // namespace
}  // namespace velmora
