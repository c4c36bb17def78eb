/*
 * Runs a QR-code login against the passport host in whichever API form the hosts name, and reads
 * the account a cookie text belongs to. run_qr_login asks request_login_address for an address and
 * key, then polls in a loop. Each poll's answer goes through read_login_state, and the callers'
 * callbacks hear of every state. The cookies the session client collects across the polls become
 * the outcome's cookie text only when a poll confirms. read_account makes a single proxied request
 * with those cookies and copies the answer's fields into an Account.
 */
#include "service/login.h"

#include <thread>

#include "foundation/json.h"
#include "net/http_fetch.h"
#include "net/http_proxy_request.h"
#include "net/http_session_request.h"
#include "net/url_parts.h"
#include "service/wbi.h"

namespace velmora {
namespace {

// The session client leaves "; " after every cookie it collects; a cookie text has it only between pairs.
std::string cookie_text(std::string collected) {
    while (collected.ends_with("; ")) collected.resize(collected.size() - 2);
    // For example "a=1; b=2; " becomes "a=1; b=2". An empty collection stays empty.
    return collected;
}

// Serialised rather than read as text, so a number keeps its JSON spelling, such as "3" or "12.5".
// An absent path gives whatever serialize gives for an empty object.
std::string json_text_at(const Json& json, const char* path) { return json.get_object(path).serialize(); }

}  // namespace

LoginAddress request_login_address(const ServiceHosts& hosts) {
    Json answer;
    // The two forms differ only in the path and in the field that names the key. When there is no
    // answer, both fields are empty, which run_qr_login treats as NoCode.
    if (hosts.form == ApiForm::Current) {
        answer.parse(http_proxy_request(hosts.passport + "/x/passport-login/web/qrcode/generate"));
        return {answer.get_text("data.url"), answer.get_text("data.qrcode_key")};
    }
    answer.parse(http_proxy_request(hosts.passport + "/qrcode/getLoginUrl"));
    return {answer.get_text("data.url"), answer.get_text("data.oauthKey")};
}

LoginState read_login_state(const std::string& answer_text, ApiForm form) {
    Json answer;
    answer.parse(answer_text);
    if (form == ApiForm::Current) {
        // The code is serialised, so a numeric 0 compares as "0". Any code not listed here,
        // including an absent one, counts as Waiting.
        const std::string code = answer.serialize_at("data.code");
        if (code == "0") return LoginState::Confirmed;
        if (code == "86038") return LoginState::Expired;
        return code == "86090" ? LoginState::Scanned : LoginState::Waiting;
    }
    // In the original form, "code" 0 is checked first; only otherwise is "data" read as the state.
    if (answer.get_text("code") == "0") return LoginState::Confirmed;
    const std::string state = answer.get_text("data");
    if (state == "-2") return LoginState::Expired;
    return state == "-5" ? LoginState::Scanned : LoginState::Waiting;
}

LoginOutcome run_qr_login(const ServiceHosts& hosts, const LoginPacing& pacing, const LoginEvents& events) {
    const LoginAddress address = request_login_address(hosts);
    if (events.address) events.address(address);
    LoginOutcome outcome;
    if (address.url.empty()) {
        outcome.end = LoginEnd::NoCode;
        return outcome;
    }
    const bool current = hosts.form == ApiForm::Current;
    // Only the original form's POST sends this body. The current form puts the key,
    // percent-encoded, in the poll URL instead.
    const std::string body = "oauthKey=" + address.key;
    const std::string poll_url =
        current
            ? hosts.passport + "/x/passport-login/web/qrcode/poll?qrcode_key=" + percent_encoded(address.key)
            : hosts.passport + "/qrcode/getLoginInfo";
    // The login-state requests present themselves as a desktop browser coming from the main site.
    const std::string headers = page_request_headers(hosts);
    // Takes the pacing by reference. A caller-supplied wait replaces the real sleep, so a test can
    // run every poll without waiting.
    auto wait = [&pacing] {
        if (pacing.wait) {
            pacing.wait(pacing.interval);
        } else {
            std::this_thread::sleep_for(pacing.interval);
        }
    };
    // Drops the cookies gathered so far, so cookies from an unusable code never reach the outcome,
    // then reports the expiry.
    auto expire = [&events](std::string& collected) {
        collected.clear();
        if (events.expired) events.expired();
    };

    std::string collected;  // every cookie the answers of this attempt set, in order
    for (int poll = 1; poll <= pacing.max_polls; ++poll) {
        outcome.polls = poll;
        SessionRequestOptions options;
        options.method = current ? HttpMethod::Get : HttpMethod::Post;
        if (!current) options.body_text = body;
        // The session client appends each cookie the poll answers set, so a confirming answer's
        // session cookies end up here.
        options.returned_cookies = &collected;
        options.extra_headers = headers;
        const std::string answer = http_session_request(poll_url, options);
        const LoginState state = read_login_state(answer, hosts.form);
        if (state == LoginState::Scanned) {
            outcome.scanned = true;
            if (events.scanned) events.scanned();
        }
        if (state == LoginState::Waiting && events.remaining) {
            // Seconds left if every remaining poll is used. With 500 ms and 360 polls, the first
            // poll reports 500 ms × 359 = 179.5 s, which is truncated to 179.
            const auto left = pacing.interval * (pacing.max_polls - poll);
            events.remaining(static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(left).count()));
        }
        const bool confirmed = state == LoginState::Confirmed;
        const bool expired = state == LoginState::Expired;
        // Called here for an expired code, and at the limit only when not already expired, so the
        // expired event fires at most once per attempt.
        if (expired) expire(collected);
        wait();
        // The limit is checked before confirmation, so a confirming answer on the last poll ends
        // as OutOfPolls, with its cookies cleared.
        if (poll == pacing.max_polls) {
            if (!expired) expire(collected);
            outcome.end = expired ? LoginEnd::Expired : LoginEnd::OutOfPolls;
            break;
        }
        if (confirmed) {
            outcome.end = LoginEnd::Confirmed;
            outcome.cookies = cookie_text(collected);
            Json confirmation;
            confirmation.parse(answer);
            // The answer is parsed a second time only for the refresh token. The original form
            // carries none, so the token stays empty there.
            outcome.refresh_token = confirmation.get_text("data.refresh_token");
            break;
        }
        if (expired) {
            outcome.end = LoginEnd::Expired;
            break;
        }
    }
    return outcome;
}

Account read_account(const ServiceHosts& hosts, const std::string& cookies) {
    // A copy, because the request options take a modifiable cookie text, and the caller's cookies
    // must stay as they were.
    std::string sent = cookies;
    ProxyRequestOptions options;
    options.cookies = &sent;
    Account account;
    options.error = &account.error;
    Json answer;
    answer.parse(http_proxy_request(hosts.api + "/x/space/myinfo", options));

    const std::string code = answer.get_text("code");
    // An answer with any code counts as answered, even a refusal. Only "0" makes the cookies
    // valid.
    account.answered = !code.empty();
    account.valid = code == "0";
    account.name = answer.get_text("data.name");
    account.vip_status = answer.get_text("data.vip.status");
    account.level = json_text_at(answer, "data.level");
    account.current_exp = json_text_at(answer, "data['level_exp']['current_exp']");
    account.next_exp = json_text_at(answer, "data['level_exp']['next_exp']");
    account.moral = json_text_at(answer, "data.moral");
    account.coins = json_text_at(answer, "data.coins");
    // The portrait is fetched only when the answer names a picture address; otherwise it stays
    // empty.
    if (const std::string face = answer.get_text("data.face"); !face.empty()) account.portrait = http_read(face);
    return account;
}

}  // namespace velmora
