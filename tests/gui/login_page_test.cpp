// The 登录 page's pictures on screen: the login code keeps its own pixels, the title bar shows the badge.
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "app/login_presenter.h"
#include "app/pictures.h"
#include "app/start_up.h"
#include "foundation/run_detached.h"
#include "gui/picture_box.h"
#include "gui_fixture.h"
#include "service/qr_code.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/login_fixture.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

using LoginPageView = WindowTest;

TEST_F(LoginPageView, TheLoginCodeIsShownAtItsOwnSize) {
    window->resize(915, 577);
    const std::string code = qr_code_png("http://127.0.0.1:1/qrcode/h5/login?oauthKey=0123456789abcdef", kLoginCodePixels);
    form.set_picture("图片框_登录二维码", code);
    settle();
    auto* box = find<PictureBox>("图片框_登录二维码");
    ASSERT_NE(box, nullptr);
    const QPixmap shown = box->pixmap();
    QPixmap drawn;
    ASSERT_TRUE(drawn.loadFromData(reinterpret_cast<const uchar*>(code.data()), static_cast<uint>(code.size())));
    // Unscaled, so every module keeps whole pixels: the same image, pixel for pixel.
    EXPECT_EQ(shown.size(), QSize(kLoginCodePixels, kLoginCodePixels));
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_RGB32),
              drawn.toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(LoginPageView, TheTitleBarShowsTheBadge) {
    auto* badge = window->findChild<PictureBox*>("title_badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
    form.set_picture(window_frame, std::string(badge_member_picture()));
    settle();
    EXPECT_TRUE(badge->isVisible());
    EXPECT_TRUE(badge->has_picture());
}

// The program as it starts, against the fake passport host: a click on 获取二维码, a confirmation on the third
// poll, then the account and the badge on screen.
TEST(LoginPageClick, ALoginShowsTheCodeThenTheAccountAndTheBadge) {
    TempHome home;
    FakeDesktop desktop;
    Core core;
    FakeService service;
    LoginFixture login(service);
    login.confirm_on_poll(3);
    core.desktop.install(&desktop);
    prepare_program_state(core);
    core.settings.update([&login](Settings& s) { s.hosts = login.hosts(); });
    core.login_presenter.pacing.wait = [](std::chrono::milliseconds) {};
    MainWindow window(core);
    window.show();
    QApplication::processEvents();

    auto* code = window.findChild<PictureBox*>("图片框_登录二维码");
    auto* account = window.findChild<QLabel*>("标签_用户信息");
    auto* badge = window.findChild<PictureBox*>("title_badge");
    ASSERT_TRUE(code && account && badge);
    EXPECT_EQ(account->text(), QString::fromUtf8("登录状态：失败"));
    QTest::mouseClick(window.findChild<QPushButton*>("按钮_获取二维码"), Qt::LeftButton);
    ASSERT_TRUE(wait_until_idle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return account->text().startsWith(QString::fromUtf8("登录状态：已登录")); }, 20000));
    EXPECT_TRUE(code->has_picture());
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(core.form.picture(window_frame), badge_member_picture());
    EXPECT_EQ(core.settings.get().cookies, LoginFixture::session_cookies());
}

}  // namespace
}  // namespace velmora
