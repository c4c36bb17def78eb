#pragma once
// Logging in by QR code: the passport host hands out a login address, the user scans its code with the service's
// app and confirms, and the confirming poll answer sets the session cookies. And the account those cookies
// belong to.
#include <chrono>
#include <functional>
#include <string>

#include "net/http_client.h"
#include "net/service_hosts.h"

namespace velmora {

// A login attempt: the address the QR code carries and the key the polls name. Both empty when the passport
// host gave none.
struct LoginAddress {
    std::string url;
    std::string key;
};

// Asked in the hosts' form: the original getLoginUrl, or today's generate endpoint with its qrcode_key.
LoginAddress request_login_address(const ServiceHosts& hosts);

// What a login state answer says. Original form: "code" 0 confirmed, else "data" -2 expired, -5 scanned, -4
// waiting. Current form: "data.code" 0 confirmed, 86038 expired, 86090 scanned, 86101 waiting.
enum class LoginState { Waiting, Scanned, Confirmed, Expired };
LoginState read_login_state(const std::string& answer_text, ApiForm form);

// How often and how long the login polls. The wait is a parameter so that a caller other than the window (a
// test) decides what a pause between polls costs.
struct LoginPacing {
    int max_polls = 360;  // the code's whole life of 180 s
    std::chrono::milliseconds interval{500};
    std::function<void(std::chrono::milliseconds)> wait;  // empty: sleep
};

// What the attempt tells its caller while it runs. Each may be empty.
struct LoginEvents {
    std::function<void(const LoginAddress&)> address;  // the code to show
    std::function<void()> scanned;  // a poll said the code was scanned and waits for the app's confirmation
    std::function<void()> expired;  // the code can no longer be used: expired, or the polls are used up
    // A poll found the code still waiting for a scan: the whole seconds of its polls left.
    std::function<void(int seconds)> remaining{};
};

// NoCode: the passport host gave no login address (unreachable, refused); nothing was polled.
enum class LoginEnd { Confirmed, Expired, OutOfPolls, NoCode };

struct LoginOutcome {
    LoginEnd end = LoginEnd::OutOfPolls;
    std::string cookies;  // the session cookie text, only when confirmed
    std::string refresh_token;  // what renews the session (session_renewal.h); today's form only
    int polls = 0;
    bool scanned = false;  // a poll said the code was scanned
};

// One whole attempt in the hosts' form: asks for the address, then polls until the login is confirmed, the
// code expires or the polls are used up, waiting the interval after every poll; ends at once when no address
// came. A confirmation that comes with the last poll is too late: the limit is checked first.
LoginOutcome run_qr_login(const ServiceHosts& hosts, const LoginPacing& pacing, const LoginEvents& events);

// The account of a session, as the account answer tells it.
struct Account {
    bool answered = false;  // the service gave an answer with a code (false: unreachable or not JSON)
    HttpError error = HttpError::none;  // what the request ran into, when no whole answer came
    bool valid = false;  // the service accepted the cookies
    std::string name;
    std::string vip_status;  // "0" for no membership
    std::string level, current_exp, next_exp, moral, coins;  // JSON texts, so a fractional count keeps its digits
    std::string portrait;  // picture bytes; empty when none came

    bool member() const { return vip_status != "0"; }
};

Account read_account(const ServiceHosts& hosts, const std::string& cookies);

}  // namespace velmora
