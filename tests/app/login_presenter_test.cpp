// The 登录 page as the window drives it: 获取二维码 shows the login code and polls until the fake passport host
// confirms or the code expires, 验证是否登录 checks the session, and the account line and title badge follow.
// Pauses between polls are recorded, not slept, so a 360-poll attempt runs at once.
#include "app/login_presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "app/notice_layout.h"
#include "app/controls.h"
#include "app/core.h"
#include "app/pictures.h"
#include "app/start_up.h"
#include "app/window_handlers.h"
#include "foundation/run_detached.h"
#include "pipeline/command.h"
#include "support/fake_desktop.h"
#include "support/fake_service.h"
#include "support/login_fixture.h"
#include "support/refused_port.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;

// Names of the login page's controls, shared by the checks below.
constexpr const char* kCookies = "编辑框_cookies";
constexpr const char* kCode = "图片框_登录二维码";
constexpr const char* kAccount = "标签_用户信息";
constexpr const char* kPortrait = "图片框_用户头像";

// Members are built in declaration order: home_ first, then core, then the fake service and its
// login fixture, whose hosts SetUp copies into the settings.
class LoginPage : public ::testing::Test {
  protected:
    void SetUp() override {
        core.desktop.install(&desktop_);
        load_control_defaults(form);
        core.settings_presenter.start();
        // The hosts come from the login fixture, so every login request lands on the fake
        // service's routes.
        core.settings.update([this](Settings& s) { s.hosts = login_.hosts(); });
        install_window_handlers(core);
        // Recorded under mutex_ because the pause is taken on the login's background work while
        // the test reads waits() on its own thread.
        core.login_presenter.pacing.wait = [this](milliseconds pause) {
            std::lock_guard lock(mutex_);
            waits_.push_back(pause);
        };
    }
    void TearDown() override { ASSERT_TRUE(wait_until_idle()); }

    void click(const char* button) {
        ASSERT_TRUE(core.actions.click(button));
        ASSERT_TRUE(wait_until_idle());
    }
    // Counts the requests to one path, so a test can tell which login route was used and how
    // often.
    std::size_t requests_to(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : service_.requests()) n += request.path() == path;
        return n;
    }
    std::vector<milliseconds> waits() {
        std::lock_guard lock(mutex_);
        return waits_;
    }
    // What a QR reader sees in the picture.
    std::string decoded(const std::string& png) {
        // The picture is written to a file in the temporary home because zbarimg reads from a
        // file.
        const std::string file = home_.path() + "/code.png";
        std::ofstream(file, std::ios::binary) << png;
        // --raw prints the code's text without a type prefix and -q drops the summary, so the
        // output is the text alone.
        const CommandResult result = run_command({"zbarimg", "--nodbus", "--raw", "-q", file});
        // EXPECT rather than ASSERT: if the tool is missing, this check fails and the empty output
        // still goes on to the comparison.
        EXPECT_TRUE(result.started) << "zbarimg (zbar-tools) is needed";
        std::string text = result.output;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    TempHome home_;
    FakeDesktop desktop_;
    Core core;
    Form& form = core.form;
    FakeService service_;
    LoginFixture login_{service_};
    std::mutex mutex_;
    std::vector<milliseconds> waits_;
    // titles_ is filled only by the test that swaps the pause for a title recorder.
    std::vector<std::string> titles_;
};

// Reads the width and height from a PNG header: after the 8-byte signature, the IHDR chunk's
// length and type take bytes 8 to 15, so the width is at 16 and the height at 20, each big-endian.
std::pair<int, int> png_size(const std::string& png) {
    auto word = [&png](std::size_t at) {
        int value = 0;
        // Big-endian, so bytes 00 00 01 2C give 1*256 + 44 = 300.
        for (std::size_t i = at; i < at + 4; ++i) value = value * 256 + static_cast<unsigned char>(png[i]);
        return value;
    };
    // Fewer than 24 bytes cannot hold both words, so the result is {0, 0}.
    return png.size() < 24 ? std::pair{0, 0} : std::pair{word(16), word(20)};
}

// Today's routes: the code's remaining life, then the scanned state shows in the title until the app confirms,
// then the account as before.
TEST_F(LoginPage, TodaysLoginShowsTheScannedStateThenTheAccount) {
    // The current route: polls go to /x/passport-login/web/qrcode/poll, as checked at the end.
    core.settings.update([](Settings& s) { s.hosts.form = ApiForm::Current; });
    login_.confirm_on_poll(3);
    // This pause hook records the window title at each pause instead, which shows what the user
    // saw between polls.
    core.login_presenter.pacing.wait = [this](milliseconds) {
        std::lock_guard lock(mutex_);
        titles_.push_back(form.text(window_frame));
    };
    click("按钮_获取二维码");

    EXPECT_EQ(decoded(form.picture(kCode)), login_.login_url());
    // Until it is scanned, the code's remaining life: 180 s less the first poll's half second.
    EXPECT_EQ(titles_, (std::vector<std::string>{"Velmora - 请扫码登录,二维码剩余179秒", "Velmora - 已扫码，请在手机上确认",
                                                 "Velmora - 已扫码，请在手机上确认"}));
    // The title is plain again once the login has ended.
    EXPECT_EQ(form.text(window_frame), "Velmora");
    EXPECT_EQ(core.settings.get().cookies, LoginFixture::session_cookies());
    EXPECT_EQ(form.text(kAccount).substr(0, std::string("登录状态：已登录").size()), "登录状态：已登录");
    EXPECT_EQ(requests_to("/x/passport-login/web/qrcode/poll"), 3u);
    // No request used the older route.
    EXPECT_EQ(requests_to("/qrcode/getLoginInfo"), 0u);
}

TEST_F(LoginPage, ALoginConfirmedOnTheThirdPollShowsTheAccount) {
    // The fake host confirms on the third poll, so three pauses come before it.
    login_.confirm_on_poll(3);
    click("按钮_获取二维码");

    EXPECT_EQ(form.text(kCookies), "DedeUserID=3493110839; DedeUserID__ckMd5=5c2f0a8e7d41b396; "
                                   "SESSDATA=velmora-login-session; bili_jct=0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    EXPECT_EQ(core.settings.get().cookies, form.text(kCookies));
    EXPECT_EQ(form.text(kAccount),
              "登录状态：已登录\r\n用户名：扫码用户\r\nVIP状态：大会员\r\n等级：5  12345/28800\r\n信誉：70\r\n硬币 ：12.5");
    EXPECT_EQ(form.picture(kPortrait), login_.face_bytes());
    EXPECT_EQ(form.picture(window_frame), badge_member_picture());
    // One 500 ms pause before each of the three polls.
    EXPECT_EQ(waits(), std::vector<milliseconds>(3, milliseconds(500)));
    // The account details are fetched once, after the confirmation.
    EXPECT_EQ(requests_to("/x/space/myinfo"), 1u);
    EXPECT_EQ(core.busy[kBusyLogin], 0);
    EXPECT_TRUE(desktop_.notices().empty());
    EXPECT_EQ(form.text(window_frame), "Velmora");

    // The code stays on the page: drawn at the box's size, and a reader finds the login address in it.
    const std::string code = form.picture(kCode);
    EXPECT_EQ(png_size(code), std::pair(kLoginCodePixels, kLoginCodePixels));
    EXPECT_EQ(decoded(code), login_.login_url());
}

// Only the code's own expiry after a scan ends the earlier session; a code unused for any other reason keeps it.
TEST_F(LoginPage, ACodeThatCannotBeUsedEndsTheSessionOnlyAfterAScan) {
    // confirm_on and expire_on name the poll that confirms or expires the code, with 0 for
    // neither, as the case names show; polls is the count the attempt is expected to make.
    struct Case {
        const char* name;
        int confirm_on;
        int expire_on;
        std::size_t polls;
        std::string cookies;  // afterwards
    };
    // Polling stops at 360, so a code never confirmed ends after 360 polls, and even a
    // confirmation on poll 360 ends like the others: expired picture, the title asking for a new
    // code, the earlier session kept and no account lookup.
    const Case cases[] = {
        {"confirmed on the 360th poll", 360, 0, 360, "SESSDATA=an-earlier-session"},
        {"never confirmed", 0, 0, 360, "SESSDATA=an-earlier-session"},
        {"expired on the first poll, unscanned", 0, 1, 1, "SESSDATA=an-earlier-session"},
        {"expired on the third poll, after a scan", 0, 3, 3, ""},
    };
    // All cases run in the same fixture, so whatever the previous case changed is reset below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh service and login fixture for each case, so the poll and request counts start at
        // zero.
        FakeService service;
        LoginFixture login(service);
        login.confirm_on_poll(c.confirm_on);
        login.expire_on_poll(c.expire_on);
        // The hosts move to this case's service, and an earlier session is put in place to see
        // whether it survives.
        core.settings.update([&login](Settings& s) {
            s.hosts = login.hosts();
            s.cookies = "SESSDATA=an-earlier-session";
        });
        // The previous case left 请重新获取二维码 in the title; resetting it keeps the check below about
        // this case.
        form.set_text(window_frame, "Velmora");
        {
            std::lock_guard lock(mutex_);
            waits_.clear();
        }
        click("按钮_获取二维码");

        EXPECT_EQ(login.polls(), static_cast<int>(c.polls));
        // An expired code still waits its interval once, then polls no more.
        EXPECT_EQ(waits(), std::vector<milliseconds>(c.polls, milliseconds(500)));
        EXPECT_EQ(form.picture(kCode), expired_code_picture());
        EXPECT_EQ(form.text(window_frame), "Velmora - 请重新获取二维码");
        EXPECT_EQ(form.text(kCookies), c.cookies);
        EXPECT_EQ(core.settings.get().cookies, c.cookies);
        // No case reaches the account lookup.
        for (const auto& request : service.requests()) EXPECT_NE(request.path(), "/x/space/myinfo");
        EXPECT_EQ(core.busy[kBusyLogin], 0);
    }
}

// No code came (an unreachable or refusing passport host): a notice at once, no polls, the session kept.
TEST_F(LoginPage, NoCodeIsToldAndKeepsTheSession) {
    // The login address request is answered with an error body, so no code is shown.
    login_.answer_login_address(R"({"code":-412,"message":"请求被拦截"})");
    core.settings.update([](Settings& s) { s.cookies = "SESSDATA=an-earlier-session"; });
    click("按钮_获取二维码");
    // With no code there is nothing to poll.
    EXPECT_EQ(login_.polls(), 0);
    ASSERT_FALSE(desktop_.notices().empty());
    EXPECT_EQ(desktop_.notices().back().text, "未能获取登录二维码");
    EXPECT_EQ(core.settings.get().cookies, "SESSDATA=an-earlier-session");
    EXPECT_EQ(core.busy[kBusyLogin], 0);
}

TEST_F(LoginPage, ASecondClickDuringALoginIsRefused) {
    // The first poll's pause holds until the second click has been made.
    std::mutex gate_mutex;
    // The pause hook marks itself as waiting, then blocks until the test sets released.
    std::condition_variable gate;
    bool waiting = false;
    bool released = false;
    core.login_presenter.pacing.wait = [&](milliseconds) {
        std::unique_lock lock(gate_mutex);
        waiting = true;
        gate.notify_all();
        // The predicate keeps the hook waiting until released is really set, whatever wakes it.
        gate.wait(lock, [&] { return released; });
    };
    login_.confirm_on_poll(1);
    ASSERT_TRUE(core.actions.click("按钮_获取二维码"));
    {
        std::unique_lock lock(gate_mutex);
        // Waits until the first attempt is inside its first pause, so the second click lands while
        // it runs.
        gate.wait(lock, [&] { return waiting; });
    }
    // The click itself goes through; the refusal shows as a notice, and nothing new starts.
    ASSERT_TRUE(core.actions.click("按钮_获取二维码"));
    {
        std::lock_guard lock(gate_mutex);
        released = true;
    }
    // released is set under the lock before the notify, so the hook's predicate sees it when it
    // wakes.
    gate.notify_all();
    ASSERT_TRUE(wait_until_idle());

    ASSERT_EQ(desktop_.notices().size(), 1u);
    EXPECT_EQ(desktop_.notices()[0].text, "请勿重复获取二维码");
    EXPECT_EQ(desktop_.notices()[0].kind, "失败");
    // Only the first click fetched a login address.
    EXPECT_EQ(requests_to("/qrcode/getLoginUrl"), 1u);
    // The first attempt still finished, confirmed on its one poll.
    EXPECT_EQ(form.text(kCookies), LoginFixture::session_cookies());
    // Once the attempt has ended, the button starts a new one.
    EXPECT_TRUE(core.login_presenter.start_login());
    ASSERT_TRUE(wait_until_idle());  // before the gate it waits on goes
}

TEST_F(LoginPage, TheBadgeFollowsTheMembership) {
    // vip_status takes the values the account page sends: 1 and 2 both show as member, 0 as
    // non-member.
    struct Case {
        const char* vip_status;
        const char* line;
        std::string_view badge;
    };
    const Case cases[] = {
        {"1", "VIP状态：大会员", badge_member_picture()},
        {"0", "VIP状态：非会员", badge_none_picture()},
        {"2", "VIP状态：大会员", badge_member_picture()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vip_status);
        // Each case serves account details carrying its own VIP status.
        LoginFixture::AccountForm account;
        account.vip_status = c.vip_status;
        login_.serve_account(account);
        // The same session goes in the box each time; the check below shows that verifying leaves
        // it there.
        form.set_text(kCookies, "SESSDATA=velmora-login-session");
        click("按钮_验证是否登录");
        EXPECT_NE(form.text(kAccount).find(std::string("\r\n") + c.line + "\r\n"), std::string::npos)
            << form.text(kAccount);
        EXPECT_EQ(form.picture(window_frame), c.badge);
        EXPECT_EQ(form.text(kCookies), "SESSDATA=velmora-login-session");
        // The click gets its verdict.
        ASSERT_FALSE(desktop_.notices().empty());
        // rfind from position 0 checks that the notice starts with 已登录: .
        EXPECT_EQ(desktop_.notices().back().text.rfind("已登录: ", 0), 0u) << desktop_.notices().back().text;
        EXPECT_EQ(desktop_.notices().back().kind, "完成");
    }
}

TEST_F(LoginPage, ARefusedSessionIsEmptied) {
    // A stale portrait is put in place so the test can see it cleared.
    form.set_picture(kPortrait, "old portrait");
    form.set_text(kCookies, "SESSDATA=expired-long-ago");
    click("按钮_验证是否登录");

    // The service refused the session, so it is removed from both the box and the saved settings.
    EXPECT_EQ(form.text(kCookies), "");
    EXPECT_EQ(core.settings.get().cookies, "");
    // The page says why, a notice stays until dismissed, and the desktop is told too.
    EXPECT_EQ(form.text(kAccount), "登录已失效,请重新登录");
    EXPECT_EQ(form.picture(kPortrait), "");
    EXPECT_EQ(form.picture(window_frame), badge_none_picture());
    ASSERT_EQ(desktop_.notices().size(), 1u);
    EXPECT_EQ(desktop_.notices()[0].text, "登录已失效,请重新登录");
    EXPECT_EQ(desktop_.notices()[0].kind, kStayingFailure);
    ASSERT_EQ(desktop_.notifications().size(), 1u);
    EXPECT_EQ(desktop_.notifications()[0].kind, "登录已失效,请重新登录");
    // The cookies go to the service, and nowhere the user could read them.
    EXPECT_EQ(service_.last_request().header("Cookie"), "SESSDATA=expired-long-ago");
    EXPECT_EQ(desktop_.notices()[0].text.find("expired-long-ago"), std::string::npos);
}

TEST(LoginAtStart, AServiceThatCannotBeReachedKeepsTheSession) {
    TempHome home;
    FakeDesktop desktop;
    // RefusedPort gives an address that nobody answers, so the start-up check cannot reach the
    // service.
    RefusedPort nobody;
    Core core;
    core.desktop.install(&desktop);
    load_control_defaults(core.form);
    core.settings_presenter.start();
    core.settings.update([&nobody](Settings& s) {
        s.hosts.api = nobody.base_url();
        s.cookies = "SESSDATA=kept-while-offline";
    });
    // The start-up check runs in the background, and waiting until idle lets its result arrive
    // before the checks.
    core.login_presenter.check_at_start();
    ASSERT_TRUE(wait_until_idle());

    // An unreachable service shows the failed state but keeps the cookies, and at start-up it says
    // nothing.
    EXPECT_EQ(core.form.text(kAccount), "登录状态：失败");
    EXPECT_EQ(core.form.picture(window_frame), badge_none_picture());
    EXPECT_EQ(core.settings.get().cookies, "SESSDATA=kept-while-offline");
    EXPECT_EQ(core.form.text(kCookies), "SESSDATA=kept-while-offline");
    EXPECT_TRUE(desktop.notices().empty());
}

// The notice says what the request ran into.
TEST_F(LoginPage, ASessionTheServiceCouldNotBeAskedAboutIsKept) {
    // Unlike start-up, the click reports why, naming the connection error.
    RefusedPort nowhere;
    core.settings.update([&nowhere](Settings& s) { s.hosts.api = nowhere.base_url(); });
    form.set_text(kCookies, "SESSDATA=still-good");
    click("按钮_验证是否登录");
    EXPECT_EQ(form.text(kAccount), "登录状态：失败");
    // A session the service could not be asked about is kept, unlike the refused one that is
    // emptied above.
    EXPECT_EQ(form.text(kCookies), "SESSDATA=still-good");
    EXPECT_EQ(core.settings.get().cookies, "SESSDATA=still-good");
    ASSERT_EQ(desktop_.notices().size(), 1u);
    EXPECT_EQ(desktop_.notices()[0].text, "无法验证登录: 无法连接");
    EXPECT_EQ(desktop_.notices()[0].kind, "失败");
}

TEST_F(LoginPage, VerifyingAnEmptyBoxAsksNobody) {
    form.set_picture(kPortrait, "old portrait");
    // With an empty cookie box, the check fails without making any request.
    click("按钮_验证是否登录");

    EXPECT_EQ(service_.request_count(), 0u);
    EXPECT_EQ(form.text(kAccount), "登录状态：失败");
    // The stale portrait is cleared and the badge reset, as for a refused session.
    EXPECT_EQ(form.picture(kPortrait), "");
    EXPECT_EQ(form.picture(window_frame), badge_none_picture());
    ASSERT_EQ(desktop_.notices().size(), 1u);
    EXPECT_EQ(desktop_.notices()[0].text, "登录失败,请重新获取二维码登录");
}

TEST(LoginAtStart, NoSessionShowsTheLoggedOutStateQuietly) {
    TempHome home;
    FakeDesktop desktop;
    Core core;
    core.desktop.install(&desktop);
    // Start-up goes through prepare_program_state rather than the separate calls the other
    // start-up tests make.
    prepare_program_state(core);
    ASSERT_TRUE(wait_until_idle());

    EXPECT_EQ(core.form.text(kAccount), "登录状态：失败");
    EXPECT_EQ(core.form.picture(kPortrait), "");
    EXPECT_EQ(core.form.picture(window_frame), badge_none_picture());
    // With no session there is no notice: the logged-out state shows quietly.
    EXPECT_TRUE(desktop.notices().empty());
}

TEST(LoginAtStart, ASessionIsCheckedInTheBackground) {
    TempHome home;
    FakeDesktop desktop;
    FakeService service;
    LoginFixture login(service);
    Core core;
    core.desktop.install(&desktop);
    load_control_defaults(core.form);
    core.settings_presenter.start();
    core.settings.update([&login](Settings& s) {
        s.hosts = login.hosts();
        s.cookies = LoginFixture::session_cookies();
    });
    // The check finishes in the background, and wait_until_idle lets it land before the checks.
    core.login_presenter.check_at_start();
    ASSERT_TRUE(wait_until_idle());

    // Only the start of the account text is compared, since the rest follows the served account.
    EXPECT_EQ(core.form.text(kAccount).substr(0, std::string("登录状态：已登录\r\n").size()), "登录状态：已登录\r\n");
    EXPECT_EQ(core.form.picture(window_frame), badge_member_picture());
    EXPECT_EQ(core.form.text(kCookies), LoginFixture::session_cookies());
    EXPECT_TRUE(desktop.notices().empty());
}

}  // namespace
}  // namespace velmora
