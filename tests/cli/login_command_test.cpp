// `velmora-cli login` against the fake passport host: the code on the terminal, the session in the settings
// file where the window keeps 编辑框_cookies, and never a cookie on the terminal.
#include "cli/login_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "pipeline/headless_core.h"
#include "config/ini_file.h"
#include "config/secret_box.h"
#include "config/settings_file.h"
#include "foundation/run_detached.h"
#include "service/qr_code.h"
#include "support/captured_file.h"
#include "support/fake_service.h"
#include "support/login_fixture.h"
#include "support/temp_home.h"

namespace velmora {
namespace {

class LoginCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // Another key of the file, which the login must leave alone, and an earlier session.
        IniFile file;
        ASSERT_TRUE(file.load(settings_path()));
        file.set_value("编辑框", "编辑框_下载路径", "/media/library");
        file.set_value("编辑框", "编辑框_cookies", "SESSDATA=an-earlier-session");
        ASSERT_TRUE(file.save(settings_path()));
        core_.load_settings();
        core_.settings.update([this](Settings& s) { s.hosts = login_.hosts(); });
        pacing_.wait = [](std::chrono::milliseconds) {};
    }
    void TearDown() override { ASSERT_TRUE(wait_until_idle()); }

    std::string stored(const char* key) const {
        IniFile file;
        EXPECT_TRUE(file.load(settings_path()));
        return file.value("编辑框", key).value_or("<missing>");
    }
    // The session as the window reads it back: sealed in the file, opened with the user's key.
    std::string stored_session() const {
        const std::string raw = stored("编辑框_cookies");
        EXPECT_TRUE(raw.empty() || raw.starts_with(kSealedPrefix)) << raw;
        return open_text(raw).value_or("<unreadable>");
    }

    TempHome home_;
    HeadlessCore core_;
    FakeService service_;
    LoginFixture login_{service_};
    LoginPacing pacing_;
    CapturedFile out_, err_;
};

TEST_F(LoginCommand, AConfirmedLoginKeepsTheSessionAndShowsTheAccount) {
    login_.confirm_on_poll(2);
    EXPECT_EQ(run_login(core_, pacing_, out_.get(), err_.get(), false), 0);

    const std::string out = out_.text();
    EXPECT_EQ(out.find(qr_code_text(login_.login_url(), false)), 0u) << out;
    EXPECT_NE(out.find("登录状态：已登录\n用户名：扫码用户\nVIP状态：大会员\n等级：5  12345/28800\n信誉：70\n硬币 ：12.5\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(stored_session(), LoginFixture::session_cookies());
    EXPECT_EQ(stored("编辑框_下载路径"), "/media/library");
    EXPECT_EQ(core_.settings.get().cookies, LoginFixture::session_cookies());
    for (const std::string& printed : {out, err_.text()}) {
        EXPECT_EQ(printed.find("velmora-login-session"), std::string::npos);
        EXPECT_EQ(printed.find("bili_jct"), std::string::npos);
    }
}

TEST_F(LoginCommand, TodaysLoginKeepsItsRefreshTokenSealedBesideTheSession) {
    core_.settings.update([](Settings& s) { s.hosts.form = ApiForm::Current; });
    login_.confirm_on_poll(2);
    EXPECT_EQ(run_login(core_, pacing_, out_.get(), err_.get(), false), 0) << err_.text();

    const std::string raw = stored("编辑框_refresh_token");
    EXPECT_TRUE(raw.starts_with(kSealedPrefix)) << raw;
    EXPECT_EQ(open_text(raw).value_or("<unreadable>"), LoginFixture::refresh_token());
    EXPECT_EQ(core_.settings.get().refresh_token, LoginFixture::refresh_token());
    EXPECT_EQ(stored_session(), LoginFixture::session_cookies());
    EXPECT_EQ(out_.text().find(LoginFixture::refresh_token()), std::string::npos);
}

TEST_F(LoginCommand, AnExpiredCodeEndsTheStoredSession) {
    login_.expire_on_poll(3);
    EXPECT_EQ(run_login(core_, pacing_, out_.get(), err_.get(), true), 1);
    EXPECT_NE(out_.text().find("\x1b[30;47m"), std::string::npos);
    EXPECT_EQ(err_.text(), "请重新获取二维码\n");
    EXPECT_EQ(stored_session(), "");
    EXPECT_EQ(stored("编辑框_下载路径"), "/media/library");
}

// Only the service's word ends a session: a code that expired unscanned, polls used up or a passport host that
// gave no code keep the stored one; without a code the command ends at once.
TEST_F(LoginCommand, AFailedLoginKeepsTheStoredSession) {
    struct Case {
        const char* what;
        std::function<void(LoginFixture&)> arrange;
        std::string err;
        int polls;
    };
    const Case cases[] = {
        {"expired before a scan", [](LoginFixture& l) { l.expire_on_poll(1); }, "请重新获取二维码\n", 1},
        {"polls used up", [](LoginFixture& l) { l.expire_on_poll(0); }, "请重新获取二维码\n", 3},
        {"no code", [](LoginFixture& l) { l.answer_login_address(R"({"code":-412,"message":"请求被拦截"})"); },
         "未能获取登录二维码\n", 0},
    };
    pacing_.max_polls = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CapturedFile out, err;
        c.arrange(login_);
        EXPECT_EQ(run_login(core_, pacing_, out.get(), err.get(), false), 1);
        EXPECT_EQ(err.text(), c.err);
        EXPECT_EQ(login_.polls(), c.polls);
        EXPECT_EQ(stored("编辑框_cookies"), "SESSDATA=an-earlier-session");
        EXPECT_EQ(core_.settings.get().cookies, "SESSDATA=an-earlier-session");
    }
}

// The passport host cannot be reached at all: the same, at once.
TEST_F(LoginCommand, AnUnreachableHostKeepsTheStoredSession) {
    core_.settings.update([](Settings& s) { s.hosts.passport = "http://127.0.0.1:9"; });
    EXPECT_EQ(run_login(core_, pacing_, out_.get(), err_.get(), false), 1);
    EXPECT_EQ(err_.text(), "未能获取登录二维码\n");
    EXPECT_EQ(stored("编辑框_cookies"), "SESSDATA=an-earlier-session");
}

TEST_F(LoginCommand, ARefusedSessionIsNotKept) {
    login_.confirm_on_poll(1);
    // The account endpoint no longer knows the session the login set.
    service_.answer("GET", "/x/space/myinfo", {.body = R"({"code":-101,"message":"账号未登录"})"});
    EXPECT_EQ(run_login(core_, pacing_, out_.get(), err_.get(), false), 1);
    EXPECT_EQ(err_.text(), "登录失败,请重新获取二维码登录\n");
    EXPECT_EQ(stored_session(), "");
}

}  // namespace
}  // namespace velmora
