// `velmora-cli sync` keeps a QR login's session alive: 60 simulated days of daily syncs against a service whose
// sessions lapse after 30 days and need no new login; a refused renewal is said on standard error and never
// wipes the stored session.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cli/subscription_commands.h"
#include "config/secret_box.h"
#include "config/settings_file.h"
#include "support/captured_file.h"
#include "support/fake_service.h"
#include "support/session_fixture.h"
#include "support/temp_home.h"
#include "words/login_words.h"

namespace velmora {
namespace {

using Clock = std::chrono::system_clock;

class SessionSync : public ::testing::Test {
  protected:
    void SetUp() override {
        core_.load_settings();
        const SessionFixture::Session session = sessions_.log_in();
        core_.settings.update([&](Settings& s) {
            s.hosts = sessions_.hosts();
            s.cookies = session.cookies;
            s.refresh_token = session.refresh_token;
        });
        ASSERT_TRUE(core_.save_settings());
    }

    // One sync on the day given, at the hour given, by the fake's clock and the sync's alike.
    int sync_on(int day, int hour = 9) {
        sessions_.set_day(day);
        SyncOptions options;
        const Clock::time_point when = start_ + std::chrono::days(day) + std::chrono::hours(hour);
        options.now = [when] { return when; };
        return run_sync(core_, options, [](std::chrono::milliseconds) { return false; }, out_.get(), err_.get());
    }

    // Questions whether the session is due, since the requests were last cleared.
    std::size_t asked() const {
        std::size_t count = 0;
        for (const RecordedRequest& request : service_.requests()) {
            if (request.path() == "/x/passport-login/web/cookie/info") ++count;
        }
        return count;
    }

    std::string stored(const char* key) const {
        IniFile file;
        EXPECT_TRUE(file.load(settings_path()));
        return file.value("编辑框", key).value_or("<missing>");
    }

    TempHome home_;
    FakeService service_;
    SessionFixture sessions_{service_};
    HeadlessCore core_;
    CapturedFile out_, err_;
    const Clock::time_point start_ = Clock::time_point(std::chrono::days(20000));
};

TEST_F(SessionSync, SixtyDaysOfDailySyncsNeedNoNewLogin) {
    for (int day = 0; day < 60; ++day) {
        EXPECT_EQ(sync_on(day), 0) << "day " << day << ": " << err_.text();
        ASSERT_TRUE(sessions_.accepts(core_.settings.get().cookies)) << "day " << day;
    }
    EXPECT_GE(sessions_.renewals(), 60 / (SessionFixture::kDueAfterDays + 1));
    EXPECT_EQ(err_.text(), "");

    // What the next program start reads: the renewed session, sealed, with its refresh token.
    for (const char* key : {"编辑框_cookies", "编辑框_refresh_token"}) {
        EXPECT_TRUE(stored(key).starts_with(kSealedPrefix)) << key;
    }
    HeadlessCore next;
    next.load_settings();
    EXPECT_EQ(next.settings.get().cookies, core_.settings.get().cookies);
    EXPECT_EQ(next.settings.get().refresh_token, core_.settings.get().refresh_token);
    EXPECT_TRUE(sessions_.accepts(next.settings.get().cookies));
}

TEST_F(SessionSync, TheServiceIsAskedAtMostOnceADay) {
    sync_on(3, 8);
    service_.clear_requests();
    sync_on(3, 20);
    EXPECT_EQ(asked(), 0u);
    sync_on(4, 1);
    EXPECT_EQ(asked(), 1u);
    EXPECT_EQ(sessions_.renewals(), 0);  // not due yet
}

TEST_F(SessionSync, ARefusedRenewalIsSaidAndKeepsTheStoredSession) {
    const Settings before = core_.settings.get();
    sessions_.refuse("/x/passport-login/web/cookie/refresh");
    EXPECT_EQ(sync_on(SessionFixture::kDueAfterDays), kSessionRefusedStatus);
    EXPECT_EQ(err_.text(), std::string(kSessionExpired) + "\n");
    EXPECT_EQ(core_.settings.get().cookies, before.cookies);
    EXPECT_EQ(core_.settings.get().refresh_token, before.refresh_token);
    EXPECT_EQ(open_text(stored("编辑框_cookies")).value_or(""), before.cookies);
}

TEST_F(SessionSync, AnUnreachableServiceIsAskedAgainAtTheNextSync) {
    sessions_.drop("/x/passport-login/web/cookie/info");
    sync_on(SessionFixture::kDueAfterDays, 8);
    EXPECT_EQ(err_.text(), "");
    service_.clear_requests();
    sync_on(SessionFixture::kDueAfterDays, 9);
    EXPECT_EQ(asked(), 1u);
}

}  // namespace
}  // namespace velmora
