#pragma once
// The service's session renewal, played by a FakeService on a clock of its own: cookie/info, the correspond page,
// cookie/refresh and confirm/refresh as the public documentation shows them. A session lives kLifetimeDays from
// its login or renewal and is due for renewal from kDueAfterDays on; the correspond page decrypts its path with
// the fixture's own private key (the hosts name its public key) and answers only "refresh_<the timestamp that
// cookie/info gave>"; the refresh request checks csrf, refresh_csrf, source and refresh token; the confirm
// request, made with the new cookies and the old token, retires the old session. The account endpoint accepts
// the live sessions.
//
//   FakeService service;
//   SessionFixture sessions(service);
//   const SessionFixture::Session session = sessions.log_in();
//   sessions.set_day(10);
//   ... renew_session(sessions.hosts(), session.cookies, session.refresh_token) ...
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "net/service_hosts.h"
#include "support/fake_service.h"

namespace velmora {

class SessionFixture {
  public:
    static constexpr int kLifetimeDays = 30;
    static constexpr int kDueAfterDays = 7;

    struct Session {
        std::string cookies;
        std::string refresh_token;
    };

    explicit SessionFixture(FakeService& service);

    ServiceHosts hosts() const;  // today's form, every host the fake service, the fixture's public key
    std::string public_key() const;  // the base64 body of its PEM form
    // Decrypts a correspond path (hexadecimal RSA-OAEP, SHA-256) with the private key; empty when it cannot.
    std::string decrypt(const std::string& path) const;

    Session log_in();  // a new session, born today
    void set_day(int day);
    // The service takes the cookies as a live session today.
    bool accepts(const std::string& cookies) const;
    int renewals() const;  // confirmed renewals
    // The step (its path: "/x/passport-login/web/cookie/info", "/correspond/1/*", "…/cookie/refresh",
    // "…/confirm/refresh") answers the service's refusal instead, or
    // with no answer of the service's at all (a gateway's error page).
    void refuse(const std::string& path);
    void drop(const std::string& path);

  private:
    struct State;
    FakeService& service_;
    std::shared_ptr<State> state_;
};

}  // namespace velmora
