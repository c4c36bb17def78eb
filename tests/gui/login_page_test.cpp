// The 登录 page's pictures on screen: the login code keeps its own pixels, the title bar shows the badge.
#include <QLabel>
#include <QPixmap>

#include "app/login_presenter.h"
#include "app/pictures.h"
#include "gui/picture_box.h"
#include "gui_fixture.h"
#include "service/qr_code.h"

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

}  // namespace
}  // namespace velmora
