#pragma once
// The 登录 page and the title bar's badge: logging in by QR code, checking the session in 编辑框_cookies, and
// showing whose account it is. The session itself lives in the settings' cookies.
#include <string>

#include "pipeline/login_flow.h"

namespace velmora {

class Core;

// The login code's picture, in pixels: it fits the page's picture box inside its frame, so it is shown at its
// own size and every module stays sharp.
inline constexpr int kLoginCodePixels = 176;

class LoginPresenter {
  public:
    explicit LoginPresenter(Core& core);

    // The click of 按钮_获取二维码: takes the login slot and starts qr_login on a thread of its own; while a login
    // runs, the notice "请勿重复获取二维码" instead. True when it started one.
    bool start_login();
    // One login attempt on the calling thread (log_in); frees the login slot as its last step. Shows the code,
    // then the account when confirmed; "未能获取登录二维码" when no code came.
    void qr_login();
    // Reads the account of the cookies in the settings and fills the account controls and the badge; a refused
    // session is emptied, with a notice.
    // Reads the account of the session and shows it; the account read, for a caller that reports the verdict.
    Account show_account();
    // The click of 按钮_验证是否登录: an empty box shows the logged-out state and the notice, without a request;
    // otherwise the account is read on a thread of its own.
    void on_verify_clicked();
    // At start: the logged-out state without a notice when there are no cookies, else, on a thread of its own,
    // the session renewed when due (keep_session) and the account check.
    void check_at_start();

    // Set before a login starts; tests make the pauses free.
    LoginPacing pacing;

  private:
    void show_account(const Account& account);
    void show_logged_out();
    // The session can no longer be used (refused, or its renewal refused): the user must log in anew.
    void tell_session_expired();

    Core& core_;
};

}  // namespace velmora
