// The QR login's polling and the account read, against the fake passport and account endpoints over loopback.
// The pauses between polls go through the pacing's wait, so a run of 360 polls costs no time.
#include "service/login.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "net/user_agents.h"
#include "support/fake_service.h"
#include "support/login_fixture.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;

// Runs one attempt and records each pause asked of the pacing, each login address shown, and, for
// each expiry event, how many polls the fake had answered at that moment.
class QrLogin : public ::testing::Test {
  protected:
    // Runs one attempt; records the pauses asked for and, per expiry event, how many polls had come by then.
    LoginOutcome run() {
        // Only the wait is replaced, so the default interval and poll limit apply. The wait just
        // records, so no time passes.
        LoginPacing pacing;
        pacing.wait = [this](milliseconds pause) { waits.push_back(pause); };
        LoginEvents events;
        events.address = [this](const LoginAddress& address) { shown.push_back(address); };
        events.expired = [this] { expired_after_polls.push_back(login.polls()); };
        return run_qr_login(login.hosts(), pacing, events);
    }
    // Keeps only the original-form poll requests and drops the request for the login address.
    std::vector<RecordedRequest> polls() const {
        std::vector<RecordedRequest> out;
        for (const auto& request : service.requests()) {
            if (request.path() == "/qrcode/getLoginInfo") out.push_back(request);
        }
        return out;
    }

    FakeService service;
    LoginFixture login{service};
    std::vector<milliseconds> waits;
    std::vector<LoginAddress> shown;
    std::vector<int> expired_after_polls;
};

TEST_F(QrLogin, EndsAsTheAnswersSay) {
    // confirm_on and expire_on name the poll on which the fake confirms or expires; 0 means never.
    struct Case {
        const char* name;
        int confirm_on;
        int expire_on;
        LoginEnd end;
        int polls;
        std::string cookies;
        std::vector<int> expired_after_polls;
    };
    const Case cases[] = {
        {"confirmed on the third poll", 3, 0, LoginEnd::Confirmed, 3, LoginFixture::session_cookies(), {}},
        {"confirmed on the first poll", 1, 0, LoginEnd::Confirmed, 1, LoginFixture::session_cookies(), {}},
        // The code lives 180 s: polls every half second for all of it.
        {"confirmed on the 359th poll", 359, 0, LoginEnd::Confirmed, 359, LoginFixture::session_cookies(), {}},
        // The limit is checked before the answer: a confirmation on the last poll is too late.
        {"confirmed on the 360th poll", 360, 0, LoginEnd::OutOfPolls, 360, "", {360}},
        {"never confirmed", 0, 0, LoginEnd::OutOfPolls, 360, "", {360}},
        {"expired on the fourth poll", 0, 4, LoginEnd::Expired, 4, "", {4}},
        {"expired on the 360th poll", 0, 360, LoginEnd::Expired, 360, "", {360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own service and fixture, so poll counts and recorded requests start
        // from zero.
        FakeService fresh_service;
        LoginFixture fresh(fresh_service);
        fresh.confirm_on_poll(c.confirm_on);
        fresh.expire_on_poll(c.expire_on);
        std::vector<milliseconds> paused;
        std::vector<LoginAddress> addresses;
        std::vector<int> expiries;
        std::vector<int> remaining;
        LoginPacing pacing;
        pacing.wait = [&paused](milliseconds pause) { paused.push_back(pause); };
        LoginEvents events;
        events.address = [&addresses](const LoginAddress& address) { addresses.push_back(address); };
        events.expired = [&expiries, &fresh] { expiries.push_back(fresh.polls()); };
        // Receives the seconds of the code's life still left when the first poll finds it waiting.
        events.remaining = [&remaining](int seconds) { remaining.push_back(seconds); };

        const LoginOutcome outcome = run_qr_login(fresh.hosts(), pacing, events);
        // The first poll finds the code waiting (the later ones scanned): 179.5 s of its life are left.
        if (c.polls > 1 || c.end != LoginEnd::Confirmed) {
            // The remaining time is reported once, with 179.5 truncated to 179.
            EXPECT_EQ(remaining, std::vector<int>{179});
        }

        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.polls, c.polls);
        EXPECT_EQ(fresh.polls(), c.polls);
        EXPECT_EQ(outcome.cookies, c.cookies);
        // Both Expired and OutOfPolls fire the expiry event once, after the last poll. Confirmed
        // fires none.
        EXPECT_EQ(expiries, c.expired_after_polls);
        // Every poll, the last included, waits its interval before anything ends.
        EXPECT_EQ(paused, std::vector<milliseconds>(static_cast<std::size_t>(c.polls), milliseconds(500)));
        // Exactly one address is shown per attempt, carrying the fake's own URL and key.
        ASSERT_EQ(addresses.size(), 1u);
        EXPECT_EQ(addresses[0].url, fresh.login_url());
        EXPECT_EQ(addresses[0].key, fresh.key());
    }
}

TEST_F(QrLogin, PollsPostTheKeyAsABrowserWithoutCookies) {
    // Confirming on poll 2 gives three requests: the address GET and two poll POSTs.
    login.confirm_on_poll(2);
    ASSERT_EQ(run().end, LoginEnd::Confirmed);

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path(), "/qrcode/getLoginUrl");
    // Not even the address request carries a cookie.
    EXPECT_FALSE(requests[0].has_header("Cookie"));
    for (const RecordedRequest& poll : polls()) {
        EXPECT_EQ(poll.method, "POST");
        // The key is sent form-encoded in the body, under the original form's name oauthKey.
        EXPECT_EQ(poll.body, "oauthKey=" + login.key());
        EXPECT_EQ(poll.header("User-Agent"), kBrowserUserAgent);
        EXPECT_EQ(poll.header("Referer"), service.base_url() + "/");
        EXPECT_EQ(poll.header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_FALSE(poll.has_header("Cookie"));
    }
}

TEST_F(QrLogin, CookiesSetBeforeAnExpiryAreForgotten) {
    // A waiting answer that sets a cookie, then expiry: nothing of the attempt survives.
    std::atomic<int> polls{0};  // the service answers on threads of its own
    service.handle("POST", "/qrcode/getLoginInfo", [&polls](const RecordedRequest&) {
        const int poll = ++polls;
        // In the original form, data -4 reads as waiting and -2 as expired. So poll 1 waits and
        // poll 2 ends the attempt.
        FakeService::Answer answer{.body = R"({"status":false,"data":-4})", .content_type = "application/json"};
        // Only the first answer sets a cookie.
        if (poll == 1) answer.headers = {{"Set-Cookie", "early=1; Path=/"}};
        if (poll == 2) answer.body = R"({"status":false,"data":-2})";
        return answer;
    });
    const LoginOutcome outcome = run();
    EXPECT_EQ(outcome.end, LoginEnd::Expired);
    EXPECT_EQ(outcome.polls, 2);
    // The cookie from poll 1 is dropped, because the attempt ended in expiry.
    EXPECT_EQ(outcome.cookies, "");
    // No poll follows the expiry.
    EXPECT_EQ(polls.load(), 2);
}

TEST_F(QrLogin, CookiesOfEveryAnswerOfTheAttemptAreKeptInOrder) {
    std::atomic<int> polls{0};
    service.handle("POST", "/qrcode/getLoginInfo", [&polls](const RecordedRequest&) {
        const int poll = ++polls;
        // -5 reads as scanned, so poll 1 keeps the attempt going. Poll 2's data.url confirms it.
        FakeService::Answer answer{.body = R"({"status":false,"data":-5})", .content_type = "application/json"};
        if (poll == 1) answer.headers = {{"Set-Cookie", "buvid3=abc; Path=/"}};
        if (poll == 2) {
            answer.body = R"({"code":0,"status":true,"data":{"url":"x"}})";
            answer.headers = {{"Set-Cookie", "SESSDATA=s1; HttpOnly"}, {"Set-Cookie", "bili_jct=j1"}};
        }
        return answer;
    });
    // Cookies from both answers are joined with "; " in arrival order. Attributes such as Path and
    // HttpOnly are left out.
    EXPECT_EQ(run().cookies, "buvid3=abc; SESSDATA=s1; bili_jct=j1");
    EXPECT_EQ(polls.load(), 2);
}

TEST_F(QrLogin, BrokenAnswersNeitherConfirmNorStopThePolls) {
    // Each answer below is read as waiting. Per the state table at the end, even an empty answer
    // is.
    const FakeService::Answer answers[] = {
        {.body = "{\"code\":0,", .content_type = "application/json"},         // cut short
        {.status = 502, .body = "<html>502 Bad Gateway</html>"},               // not JSON
        {.body = R"({"code":0,"data":{"url":"x"}})", .cut_after = 5},          // connection dropped mid-body
        {.status = 404},
    };
    for (const auto& broken : answers) {
        service.answer("POST", "/qrcode/getLoginInfo", broken);
        waits.clear();
        LoginPacing pacing;
        // A limit of 3 keeps each run short. Each broken answer must use up every poll.
        pacing.max_polls = 3;
        pacing.wait = [this](milliseconds pause) { waits.push_back(pause); };
        // The events are left empty, so the run must cope with unset callbacks.
        const LoginOutcome outcome = run_qr_login(login.hosts(), pacing, {});
        EXPECT_EQ(outcome.end, LoginEnd::OutOfPolls);
        EXPECT_EQ(outcome.polls, 3);
        EXPECT_EQ(outcome.cookies, "");
    }
}

// No code to scan: the attempt ends at once, without polls that could only wait out the limit.
TEST_F(QrLogin, WithoutALoginAddressNothingIsPolled) {
    // A refused answer to the address request leaves no code to show.
    login.answer_login_address(R"({"code":-412,"message":"请求被拦截"})");
    // If any poll were made, this would end the attempt as Expired. NoCode shows that none was.
    login.expire_on_poll(2);
    const LoginOutcome outcome = run();
    // The address event still fires once, with an empty URL.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].url, "");
    EXPECT_EQ(outcome.end, LoginEnd::NoCode);
    EXPECT_TRUE(polls().empty());
}

TEST(Account, ReadsTheAnswerOfTheSession) {
    FakeService service;
    LoginFixture login(service);
    // Reads the account with the session cookies the fixture accepts.
    const Account account = read_account(login.hosts(), LoginFixture::session_cookies());
    EXPECT_TRUE(account.valid);
    EXPECT_EQ(account.name, "扫码用户");
    EXPECT_EQ(account.vip_status, "1");
    // member() is true here, with vip_status "1".
    EXPECT_TRUE(account.member());
    EXPECT_EQ(account.level, "5");
    EXPECT_EQ(account.current_exp, "12345");
    EXPECT_EQ(account.next_exp, "28800");
    EXPECT_EQ(account.moral, "70");
    // Numbers such as coins are kept as the text of the answer, here "12.5".
    EXPECT_EQ(account.coins, "12.5");
    // The portrait holds the bytes the fixture serves as the face image.
    EXPECT_EQ(account.portrait, login.face_bytes());
    const RecordedRequest asked = service.requests().front();
    EXPECT_EQ(asked.path(), "/x/space/myinfo");
    // The cookie header is the session string exactly as passed.
    EXPECT_EQ(asked.header("Cookie"), LoginFixture::session_cookies());
}

TEST(Account, ARefusedSessionIsNotValidAndFetchesNoPortrait) {
    FakeService service;
    LoginFixture login(service);
    const Account account = read_account(login.hosts(), "SESSDATA=expired");
    EXPECT_FALSE(account.valid);
    EXPECT_EQ(account.portrait, "");
    // Only the account request is made; no portrait is fetched after a refusal.
    EXPECT_EQ(service.request_count(), 1u);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Today's routes: the key is qrcode_key, the polls are GETs, and the state is data.code.
TEST(QrLoginCurrent, RunsThroughItsFourCodes) {
    struct Case {
        const char* name;
        int confirm_on;
        int expire_on;
        LoginEnd end;
        int polls;
        // Counts scanned events, which the fake sends between the first waiting answer and the
        // final one.
        int scanned;  // polls that said 86090
        std::string cookies;
    };
    const Case cases[] = {
        {"86101, 86090, then 0", 3, 0, LoginEnd::Confirmed, 3, 1, LoginFixture::session_cookies()},
        {"86101, then 86038", 0, 2, LoginEnd::Expired, 2, 0, ""},
        {"86101, 86090 until the polls are used up", 0, 0, LoginEnd::OutOfPolls, 5, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service;
        LoginFixture login(service);
        // A zero leaves that behaviour of the fake unset.
        if (c.confirm_on) login.confirm_on_poll(c.confirm_on);
        if (c.expire_on) login.expire_on_poll(c.expire_on);
        ServiceHosts hosts = login.hosts();
        // The Current form switches both the routes and how answers are read.
        hosts.form = ApiForm::Current;
        // Five polls at most, and the wait does nothing, so each case runs at once.
        LoginPacing pacing{.max_polls = 5, .wait = [](std::chrono::milliseconds) {}};
        std::string shown;
        int scanned = 0;
        int expired = 0;
        const LoginOutcome outcome =
            run_qr_login(hosts, pacing,
                         {.address = [&shown](const LoginAddress& address) { shown = address.url; },
                          .scanned = [&scanned] { ++scanned; },
                          .expired = [&expired] { ++expired; }});
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.polls, c.polls);
        EXPECT_EQ(outcome.cookies, c.cookies);
        EXPECT_EQ(scanned, c.scanned);
        // The expiry event fires once for both Expired and OutOfPolls; for OutOfPolls that is five
        // polls: one 86101, then four 86090.
        EXPECT_EQ(expired, c.end == LoginEnd::Confirmed ? 0 : 1);
        EXPECT_EQ(shown, login.login_url());
        int polls = 0;
        for (const auto& request : service.requests()) {
            // No request may use the original form's poll route.
            EXPECT_NE(request.path(), "/qrcode/getLoginInfo");
            if (request.path() != "/x/passport-login/web/qrcode/poll") continue;
            ++polls;
            EXPECT_EQ(request.method, "GET");
            // Each poll is a GET whose only parameter is qrcode_key in the query.
            EXPECT_EQ(request.target, "/x/passport-login/web/qrcode/poll?qrcode_key=" + login.key());
        }
        EXPECT_EQ(polls, c.polls);
    }
}

TEST(QrLoginCurrent, StateWordsOfBothForms) {
    const std::tuple<const char*, ApiForm, LoginState> cases[] = {
        {R"({"code":0,"data":{"code":0}})", ApiForm::Current, LoginState::Confirmed},
        {R"({"code":0,"data":{"code":86101}})", ApiForm::Current, LoginState::Waiting},
        {R"({"code":0,"data":{"code":86090}})", ApiForm::Current, LoginState::Scanned},
        {R"({"code":0,"data":{"code":86038}})", ApiForm::Current, LoginState::Expired},
        {R"({"code":-400})", ApiForm::Current, LoginState::Waiting},  // the top code alone confirms nothing
        {"", ApiForm::Current, LoginState::Waiting},
        {R"({"code":0,"data":{"url":"x"}})", ApiForm::Original, LoginState::Confirmed},
        {R"({"data":-4})", ApiForm::Original, LoginState::Waiting},
        {R"({"data":-5})", ApiForm::Original, LoginState::Scanned},
        {R"({"data":-2})", ApiForm::Original, LoginState::Expired},
    };
    // Each failure prints the answer that was misread.
    for (const auto& [answer, form, state] : cases)
        EXPECT_EQ(read_login_state(answer, form), state) << answer;
}

}  // namespace
}  // namespace velmora
