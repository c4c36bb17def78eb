// Renewing a session against the fake service's documented answers: the correspond path decrypted with the
// test's private key, the four steps in order with their documented forms, and every step's refusal or silence
// leaving the stored session to its owner.
#include "service/session_renewal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_service.h"
#include "support/session_fixture.h"

namespace velmora {
namespace {

// True when every character is a digit or a lowercase a to f; an empty string also passes, since
// find_first_not_of then finds nothing and returns npos.
bool lower_hex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The fixture keeps the private half of the key it hands out, so decrypting the path proves the
// plaintext is "refresh_" followed by the very timestamp passed in.
TEST(CorrespondPath, IsRsaOaepSha256OfRefreshAndTheTimestamp) {
    FakeService service;
    SessionFixture sessions(service);
    const std::string path = correspond_path(sessions.public_key(), 1684466082562);
    EXPECT_EQ(path.size(), 256u);  // a 1024-bit key's block, two digits a byte
    EXPECT_TRUE(lower_hex(path)) << path;
    EXPECT_EQ(sessions.decrypt(path), "refresh_1684466082562");
    // OAEP pads at random: the same message never encrypts alike twice.
    EXPECT_NE(correspond_path(sessions.public_key(), 1684466082562), path);
}

// A default ServiceHosts already carries a key that yields a full 256-digit path, while an empty
// or unparsable key makes correspond_path return an empty string.
TEST(CorrespondPath, TheServicesPublishedKeyIsTheDefaultAndAnUnusableKeyGivesNothing) {
    const std::string path = correspond_path(ServiceHosts{}.renewal_key, 1684466082562);
    EXPECT_EQ(path.size(), 256u);
    EXPECT_TRUE(lower_hex(path)) << path;
    EXPECT_EQ(correspond_path("", 1), "");
    EXPECT_EQ(correspond_path("not a key", 1), "");
}

// The value is the text inside the element with id "1-name"; a page without that element, or one
// cut off before the element closes, yields an empty string.
TEST(RefreshCsrf, IsReadFromTheCorrespondPagesElement) {
    EXPECT_EQ(read_refresh_csrf("<body>\n  <div id=\"1-name\">b0cc8411ded2f9db2cff2edb3123acac</div>\n"
                                "  <div id=\"token-iframe-app\"></div>"),
              "b0cc8411ded2f9db2cff2edb3123acac");
    EXPECT_EQ(read_refresh_csrf("<html><title>出错啦!</title></html>"), "");
    EXPECT_EQ(read_refresh_csrf("<div id=\"1-name\">cut"), "");
}

// Members are built in declaration order, which this fixture relies on: the service must exist
// before SessionFixture binds to it, and log_in needs both, so every test starts with one
// logged-in session and clears recorded requests before counting.
class SessionRenewalFlow : public ::testing::Test {
  protected:
    FakeService service_;
    SessionFixture sessions_{service_};
    SessionFixture::Session session_ = sessions_.log_in();
};

// Setting the day to kDueAfterDays makes the session due, and clearing the recorded requests
// leaves only the renewal's own, so the four indexed below are exactly its steps.
TEST_F(SessionRenewalFlow, ADueSessionIsRenewedInTheDocumentedSteps) {
    sessions_.set_day(SessionFixture::kDueAfterDays);
    service_.clear_requests();
    const SessionRenewal renewal = renew_session(sessions_.hosts(), session_.cookies, session_.refresh_token);

    ASSERT_EQ(renewal.end, RenewalEnd::Renewed);
    EXPECT_TRUE(sessions_.accepts(renewal.cookies)) << renewal.cookies;
    EXPECT_FALSE(sessions_.accepts(session_.cookies));  // the confirmation retired the old session
    EXPECT_NE(renewal.refresh_token, session_.refresh_token);
    EXPECT_FALSE(renewal.refresh_token.empty());
    EXPECT_NE(renewal.cookies.find("DedeUserID=3493110839"), std::string::npos) << renewal.cookies;
    EXPECT_EQ(sessions_.renewals(), 1);

    const std::vector<RecordedRequest> requests = service_.requests();
    // The order is the cookie info query, the correspond page, the refresh form and the
    // confirmation; the first three carry csrf1, while the confirmation carries csrf2 but still
    // sends the old refresh token.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/x/passport-login/web/cookie/info?csrf=csrf1");
    EXPECT_TRUE(requests[1].path().starts_with("/correspond/1/"));
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].path(), "/x/passport-login/web/cookie/refresh");
    EXPECT_EQ(requests[2].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[2].body, "csrf=csrf1&refresh_csrf=refresh-csrf-1700604804321&source=main_web&refresh_token=" +
                                    session_.refresh_token);
    EXPECT_EQ(requests[3].path(), "/x/passport-login/web/confirm/refresh");
    EXPECT_EQ(requests[3].body, "csrf=csrf2&refresh_token=" + session_.refresh_token);
    // Every step, the confirmation included, goes out with a Cookie header.
    for (const RecordedRequest& request : requests) EXPECT_FALSE(request.header("Cookie").empty());
}

// One day short of due, renewal stops after the first query: a single request, NotDue, no new
// cookies, and the old session is still accepted.
TEST_F(SessionRenewalFlow, ASessionNotDueIsOnlyAsked) {
    sessions_.set_day(SessionFixture::kDueAfterDays - 1);
    service_.clear_requests();
    const SessionRenewal renewal = renew_session(sessions_.hosts(), session_.cookies, session_.refresh_token);
    EXPECT_EQ(renewal.end, RenewalEnd::NotDue);
    EXPECT_TRUE(renewal.cookies.empty());
    EXPECT_EQ(service_.request_count(), 1u);
    EXPECT_TRUE(sessions_.accepts(session_.cookies));
}

// Each case builds its own service and fixture so a refused or dropped step never carries into the
// next; a refusal maps to Refused and a dropped step to Unreachable, and either way nothing new is
// returned and the fixture counts no renewal.
TEST_F(SessionRenewalFlow, AFailedStepGivesNoNewSessionAndTellsRefusalFromSilence) {
    struct Case {
        const char* step;
        bool refused;  // else dropped: no answer of the service's
        RenewalEnd end;
    };
    const Case cases[] = {
        {"/x/passport-login/web/cookie/info", true, RenewalEnd::Refused},
        {"/x/passport-login/web/cookie/info", false, RenewalEnd::Unreachable},
        {"/correspond/1/*", true, RenewalEnd::Refused},
        {"/x/passport-login/web/cookie/refresh", true, RenewalEnd::Refused},
        {"/x/passport-login/web/cookie/refresh", false, RenewalEnd::Unreachable},
        {"/x/passport-login/web/confirm/refresh", true, RenewalEnd::Refused},
        {"/x/passport-login/web/confirm/refresh", false, RenewalEnd::Unreachable},
    };
    for (const Case& c : cases) {
        FakeService service;
        SessionFixture sessions(service);
        const SessionFixture::Session session = sessions.log_in();
        sessions.set_day(SessionFixture::kDueAfterDays);
        c.refused ? sessions.refuse(c.step) : sessions.drop(c.step);
        const SessionRenewal renewal = renew_session(sessions.hosts(), session.cookies, session.refresh_token);
        EXPECT_EQ(renewal.end, c.end) << c.step << " refused " << c.refused;
        EXPECT_TRUE(renewal.cookies.empty()) << c.step;
        EXPECT_TRUE(renewal.refresh_token.empty()) << c.step;
        EXPECT_EQ(sessions.renewals(), 0) << c.step;
    }
}

// Both a refresh token the service never issued and a correspond path made with the default key
// end as Refused, and neither attempt retires the logged-in session.
TEST_F(SessionRenewalFlow, AWrongRefreshTokenOrKeyIsRefused) {
    sessions_.set_day(SessionFixture::kDueAfterDays);
    EXPECT_EQ(renew_session(sessions_.hosts(), session_.cookies, "another-token").end, RenewalEnd::Refused);
    ServiceHosts published = sessions_.hosts();
    published.renewal_key = ServiceHosts{}.renewal_key;  // a path the fake cannot decrypt: its 404 page
    EXPECT_EQ(renew_session(published, session_.cookies, session_.refresh_token).end, RenewalEnd::Refused);
    EXPECT_TRUE(sessions_.accepts(session_.cookies));
}

}  // namespace
}  // namespace velmora
