/*
 * Plays the passport host's QR login and the account endpoint on a FakeService, covering both the
 * original routes and the qrcode/generate and qrcode/poll routes. Every handler captures a weak
 * pointer to one shared, mutex-guarded state. That state holds the poll counter, the poll numbers
 * that confirm or expire, the two canned answers and the accepted sessions. A login address
 * request on either route resets the counter. Each poll on either route then raises it and picks
 * its answer by comparing it with confirm_on and expire_on. The setters change that state under
 * the same mutex, so tests may call them while requests are in flight.
 */
#include "support/login_fixture.h"

#include "support/video_fixture.h"

namespace velmora {
namespace {

// Content type sent with every JSON answer in this file.
constexpr const char* kJson = "application/json; charset=utf-8";

// The four cookies the confirming poll sets and session_cookies joins. The SESSDATA value equals
// the session Shared accepts from the start, so the account route answers a confirmed login
// without accept_session.
const std::pair<const char*, const char*> kCookies[] = {
    {"DedeUserID", "3493110839"},
    {"DedeUserID__ckMd5", "5c2f0a8e7d41b396"},
    {"SESSDATA", "velmora-login-session"},
    {"bili_jct", "0f1e2d3c4b5a69788796a5b4c3d2e1f0"},
};

// Escapes only quote and backslash, so a"b becomes "a\"b"; every other character is copied as it
// is.
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Handlers hold weak pointers, so once the fixture is gone they still answer, with their default
// (waiting or not-logged-in) bodies.
LoginFixture::LoginFixture(FakeService& service) : service_(service) {
    const std::string base = service.base_url();
    // Built once from login_url and key; answer_login_address replaces it for the original route
    // only.
    shared_->address_answer = R"({"code":0,"status":true,"ts":1700000000,"data":{"url":)" + json_string(login_url()) +
                              R"(,"oauthKey":")" + key() + R"("}})";
    // Fills the account answer with AccountForm's defaults so the account route works before a
    // test calls serve_account.
    serve_account({});
    service_.handle("GET", "/qrcode/getLoginUrl", [shared = std::weak_ptr(shared_)](const RecordedRequest&) {
        FakeService::Answer answer{.content_type = kJson};
        if (auto state = shared.lock()) {
            std::lock_guard lock(state->mutex);
            answer.body = state->address_answer;
            state->polls = 0;  // a new attempt: its polls count from 1 again
        }
        return answer;
    });
    // Original poll route, which ignores the key. With confirm_on_poll(3): poll 1 keeps the
    // default -4, poll 2 gets -5 and poll 3 confirms. Confirm is tested before expire, so when
    // both name the same poll, confirm wins.
    service_.handle("POST", "/qrcode/getLoginInfo", [shared = std::weak_ptr(shared_)](const RecordedRequest&) {
        FakeService::Answer answer{.body = R"({"status":false,"data":-4,"message":"Can't scan~"})",
                                   .content_type = kJson};
        auto state = shared.lock();
        if (!state) return answer;
        std::lock_guard lock(state->mutex);
        // Polls count from 1, so a confirm_on or expire_on of 0 never matches and every poll
        // waits.
        const int poll = ++state->polls;
        if (poll == state->confirm_on) {
            answer.body = R"({"code":0,"status":true,"ts":1700000000,"data":{"url":"https://passport.example/)"
                          R"(crossDomain?gourl=https%3A%2F%2Fwww.example%2F"}})";
            // One Set-Cookie header per pair, in kCookies order.
            for (const auto& [name, value] : kCookies) {
                answer.headers.emplace_back("Set-Cookie", std::string(name) + "=" + value +
                                                              "; Path=/; Domain=example; Expires=Sun, 14 Jun 2037 "
                                                              "10:00:00 GMT; HttpOnly");
            }
        } else if (poll == state->expire_on) {
            answer.body = R"({"status":false,"data":-2,"message":"Can't match oauthKey~"})";
        } else if (poll > 1) {
            answer.body = R"({"status":false,"data":-5,"message":"Can't confirm~"})";
        }
        return answer;
    });
    // Today's routes: the same attempt, the key called qrcode_key, the state in data.code.
    service_.handle(
        "GET", "/x/passport-login/web/qrcode/generate",
        [shared = std::weak_ptr(shared_), url = login_url(), key = key()](const RecordedRequest&) {
            // The url and key were captured when the constructor ran, so answer_login_address does
            // not change this route's answer.
            if (auto state = shared.lock()) {
                std::lock_guard lock(state->mutex);
                state->polls = 0;
            }
            return FakeService::Answer{.body = R"({"code":0,"message":"0","ttl":1,"data":{"url":)" +
                                               json_string(url) + R"(,"qrcode_key":")" + key + R"("}})",
                                       .content_type = kJson};
        });
    service_.handle(
        "GET", "/x/passport-login/web/qrcode/poll",
        [shared = std::weak_ptr(shared_), key = key()](const RecordedRequest& request) {
            // The confirming answer hands out the refresh token with its own address, as the service's does.
            const auto body = [](int code, const char* message) {
                // Only the confirming answer carries the refresh token, the address and a nonzero
                // timestamp; the others leave them empty or 0.
                const std::string token = code == 0 ? LoginFixture::refresh_token() : "";
                const std::string url = code == 0 ? "https://passport.example/crossDomain?gourl=x" : "";
                return R"({"code":0,"message":"0","ttl":1,"data":{"url":")" + url + R"(","refresh_token":")" + token +
                       R"(","timestamp":)" + (code == 0 ? "1700000000123" : "0") + R"(,"code":)" +
                       std::to_string(code) + R"(,"message":")" + message + R"("}})";
            };
            // Answer for poll 1, and for any poll once the fixture is gone.
            FakeService::Answer answer{.body = body(86101, "未扫码"), .content_type = kJson};
            auto state = shared.lock();
            if (!state) return answer;
            std::lock_guard lock(state->mutex);
            // A wrong or missing qrcode_key answers 86038 and returns before the counter is
            // raised, so it does not count as a poll.
            if (query_value(request.target, "qrcode_key") != key) {
                answer.body = body(86038, "二维码已失效");
                return answer;
            }
            // The same counter the original route uses; either generate or getLoginUrl resets it.
            const int poll = ++state->polls;
            if (poll == state->confirm_on) {
                answer.body = body(0, "");
                // No Expires attribute here, so a client sees these as session cookies.
                for (const auto& [name, value] : kCookies) {
                    answer.headers.emplace_back(
                        "Set-Cookie", std::string(name) + "=" + value + "; Path=/; Domain=example; HttpOnly");
                }
            } else if (poll == state->expire_on) {
                answer.body = body(86038, "二维码已失效");
            } else if (poll > 1) {
                answer.body = body(86090, "二维码已扫码未确认");
            }
            return answer;
        });
    // Answers -101 unless the Cookie header carries an accepted SESSDATA. Every accepted session
    // gets the same account answer.
    service_.handle("GET", "/x/space/myinfo", [shared = std::weak_ptr(shared_)](const RecordedRequest& request) {
        FakeService::Answer answer{.body = R"({"code":-101,"message":"账号未登录","ttl":1})", .content_type = kJson};
        auto state = shared.lock();
        if (!state) return answer;
        std::lock_guard lock(state->mutex);
        // Wrapping makes every pair read " NAME=value;". For example, "a=1; SESSDATA=s" becomes ";
        // a=1; SESSDATA=s;", which contains " SESSDATA=s;". A value that merely begins with s does
        // not match.
        const std::string cookie = "; " + request.header("Cookie") + ";";
        for (const std::string& session : state->sessions) {
            if (cookie.find(" SESSDATA=" + session + ";") != std::string::npos) answer.body = state->account_answer;
        }
        return answer;
    });
    // The face file served here is the same one face_bytes returns.
    service_.answer("GET", "/pictures/account_face.jpg",
                    {.body = service_data_file("face.jpg"), .content_type = "image/jpeg"});
}

ServiceHosts LoginFixture::hosts() const {
    const std::string base = service_.base_url();
    // Every host points at the one fake service.
    return ServiceHosts{base, base, base, base, base, ApiForm::Original, 0};
}

std::string LoginFixture::login_url() const {
    return service_.base_url() + "/qrcode/h5/login?oauthKey=" + key();
}

// Pairs in kCookies order, joined by "; ", with no separator before the first.
std::string LoginFixture::session_cookies() {
    std::string text;
    for (const auto& [name, value] : kCookies) text += (text.empty() ? "" : "; ") + std::string(name) + "=" + value;
    return text;
}

std::string LoginFixture::refresh_token() { return "45240a041836905fe953e3b98b83d751"; }

// Checked on the next poll. The counter is not reset, so a number at or below polls() only matches
// after a new login address request.
void LoginFixture::confirm_on_poll(int poll) {
    std::lock_guard lock(shared_->mutex);
    shared_->confirm_on = poll;
}

void LoginFixture::expire_on_poll(int poll) {
    std::lock_guard lock(shared_->mutex);
    shared_->expire_on = poll;
}

// Only the original getLoginUrl route uses this body.
void LoginFixture::answer_login_address(std::string body) {
    std::lock_guard lock(shared_->mutex);
    shared_->address_answer = std::move(body);
}

// Only name is escaped as a JSON string. The other fields go in raw, so each must already be a
// JSON literal such as "12.5". The face URL points at the image route registered in the
// constructor.
void LoginFixture::serve_account(const AccountForm& account) {
    const std::string body = R"({"code":0,"message":"0","ttl":1,"data":{"mid":3493110839,"name":)" +
                             json_string(account.name) + R"(,"sex":"保密","face":")" + service_.base_url() +
                             R"(/pictures/account_face.jpg","sign":"","rank":10000,"level":)" + account.level +
                             R"(,"silence":0,"email_status":1,"tel_status":1,"identification":1,"vip":{"type":2,)"
                             R"("status":)" + account.vip_status + R"(,"due_date":1800000000000},"moral":)" +
                             account.moral + R"(,"level_exp":{"current_level":)" + account.level +
                             R"(,"current_min":10800,"current_exp":)" + account.current_exp + R"(,"next_exp":)" +
                             account.next_exp + R"(},"coins":)" + account.coins + "}}";
    std::lock_guard lock(shared_->mutex);
    shared_->account_answer = body;
}

// A set, so adding the same session twice has no effect.
void LoginFixture::accept_session(const std::string& sessdata) {
    std::lock_guard lock(shared_->mutex);
    shared_->sessions.insert(sessdata);
}

std::string LoginFixture::face_bytes() const { return service_data_file("face.jpg"); }

// Reads under the lock because handlers raise the counter on the service's threads.
int LoginFixture::polls() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->polls;
}

}  // namespace velmora
