#pragma once
// The passport host's QR login, in its original and today's routes, and the account endpoint, played by a
// FakeService: a login address, the login state polls (waiting, scanned, then confirmed with four Set-Cookie
// lines, or expired, on the poll a test chooses) and the account answer for the sessions it accepts.
//
//   FakeService service;
//   LoginFixture login(service);
//   login.confirm_on_poll(3);                     // polls 1 and 2 wait, poll 3 sets the session cookies
//   ... run_qr_login(login.hosts(), ...) ...      // login.session_cookies() is what the polls set
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "net/service_hosts.h"
#include "support/fake_service.h"

namespace velmora {

class LoginFixture {
  public:
    struct AccountForm {
        std::string name = "扫码用户";
        std::string vip_status = "1";
        std::string level = "5";
        std::string current_exp = "12345";
        std::string next_exp = "28800";
        std::string moral = "70";
        std::string coins = "12.5";
    };

    explicit LoginFixture(FakeService& service);

    ServiceHosts hosts() const;
    std::string key() const { return "8d3bc2a0e1f94c6b9a7d5e4f3c2b1a09"; }
    std::string login_url() const;  // the address the login address answer hands out
    // The session cookie text the confirming answer sets, pairs joined by "; ".
    static std::string session_cookies();
    // The refresh token today's confirming poll answer hands out.
    static std::string refresh_token();

    // The poll on which the login is confirmed, or on which the code expires; polls before it answer "not
    // scanned" (-4), from the second on "scanned, not confirmed" (-5). With neither, every poll waits.
    void confirm_on_poll(int poll);
    void expire_on_poll(int poll);
    // The login address endpoint answers this instead (a refusal, a broken answer).
    void answer_login_address(std::string body);
    // The account answer for accepted sessions; the confirmed login's session is accepted from the start.
    void serve_account(const AccountForm& account);
    void accept_session(const std::string& sessdata);
    std::string face_bytes() const;

    int polls() const;  // login state polls of the current attempt (since the last login address request)

  private:
    struct Shared {
        std::mutex mutex;
        int polls = 0;
        int confirm_on = 0;
        int expire_on = 0;
        std::string address_answer;
        std::string account_answer;
        std::set<std::string> sessions{"velmora-login-session"};
    };
    FakeService& service_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace velmora
