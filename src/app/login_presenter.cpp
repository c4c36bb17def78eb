#include "app/control_names.h"
#include "app/login_presenter.h"

#include "app/controls.h"
#include "app/core.h"
#include "app/notice_layout.h"
#include "app/pictures.h"
#include "foundation/run_detached.h"
#include "pipeline/login_flow.h"
#include "service/qr_code.h"
#include "words/login_words.h"
#include "words/lookup_words.h"

namespace velmora {
namespace {

constexpr const char* kCodeBox = control::图片框_登录二维码;
constexpr const char* kPortrait = control::图片框_用户头像;
constexpr const char* kAccountBox = control::标签_用户信息;
constexpr const char* kLoggedOut = "登录状态：失败";
constexpr const char* kRefused = "登录失败,请重新获取二维码登录";

void set_cookies(SettingsStore& settings, const std::string& cookies) {
    settings.update([&cookies](Settings& s) { s.cookies = cookies; });
}

}  // namespace

LoginPresenter::LoginPresenter(Core& core) : core_(core) {}

bool LoginPresenter::start_login() {
    // Taken here rather than on the new thread, so two quick clicks cannot both start an attempt.
    if (!core_.busy.claim(kBusyLogin)) {
        core_.desktop.show_notice("请勿重复获取二维码", "失败");
        return false;
    }
    run_detached([this] { qr_login(); });
    return true;
}

void LoginPresenter::qr_login() {
    LoginEvents events;
    events.address = [this](const LoginAddress& address) {
        core_.form.set_picture(kCodeBox, qr_code_png(address.url, kLoginCodePixels));
    };
    events.scanned = [this] { core_.set_window_title("已扫码，请在手机上确认"); };
    events.remaining = [this](int seconds) {
        core_.set_window_title("请扫码登录,二维码剩余" + std::to_string(seconds) + "秒");
    };
    events.expired = [this] {
        core_.form.set_picture(kCodeBox, std::string(expired_code_picture()));
        core_.set_window_title("请重新获取二维码");
    };
    const LoginResult result = log_in(core_, pacing, events);
    if (result.outcome.end == LoginEnd::Confirmed) core_.set_window_title("");
    if (result.outcome.end == LoginEnd::NoCode) core_.desktop.show_notice("未能获取登录二维码", "失败");
    if (!result.outcome.cookies.empty()) show_account(result.account);
    core_.busy.release(kBusyLogin);
}

Account LoginPresenter::show_account() {
    const Settings settings = core_.settings.get();
    const Account account = read_account(settings.hosts, settings.cookies);
    show_account(account);
    return account;
}

void LoginPresenter::show_account(const Account& account) {
    core_.form.set_picture(kPortrait, account.portrait);
    if (!account.answered) {
        // No answer is no verdict: the session may be good, and a start without network must not lose it.
        show_logged_out();
        return;
    }
    if (!account.valid) {
        // Only the service's refusal ends the session: one that could not be asked (no network) is kept.
        if (account.answered) set_cookies(core_.settings, "");
        // Said where it stays until dismissed, outside the window, and on this page.
        core_.form.set_text(kAccountBox, kSessionExpired);
        core_.desktop.show_notice(kSessionExpired, kStayingFailure);
        core_.desktop.notify("Velmora", kSessionExpired);
        core_.form.set_picture(window_frame, std::string(badge_none_picture()));
        return;
    }
    core_.form.set_picture(window_frame,
                           std::string(account.member() ? badge_member_picture() : badge_none_picture()));
    core_.form.set_text(kAccountBox, account_text(account));
}

void LoginPresenter::on_verify_clicked() {
    if (core_.settings.get().cookies.empty()) {
        show_logged_out();
        core_.desktop.show_notice(kRefused, "失败");
        return;
    }
    // The window stays responsive while the account is read; the click gets its verdict (a refusal has said so).
    run_detached([this] {
        const Account account = show_account();
        if (!account.answered) {
            const std::string why = http_error_text(account.error);
            core_.desktop.show_notice("无法验证登录: " + (why.empty() ? std::string("服务无应答") : why), "失败");
        }
        if (account.valid) core_.desktop.show_notice("已登录: " + account.name, "完成");
    });
}

void LoginPresenter::check_at_start() {
    if (core_.settings.get().cookies.empty()) {
        show_logged_out();
        return;
    }
    run_detached([this] { show_account(); });
}

void LoginPresenter::show_logged_out() {
    core_.form.set_picture(kPortrait, "");
    core_.form.set_text(kAccountBox, kLoggedOut);
    core_.form.set_picture(window_frame, std::string(badge_none_picture()));
}

}  // namespace velmora
