/*
 * Simulates the service's four-step cookie renewal, plus an account check, as FakeService handlers
 * that share one mutex-guarded State with the test-side methods. log_in and cookie/refresh create
 * numbered sessions. cookie/info stamps a timestamp from the fake day; the correspond page accepts
 * only that timestamp, encrypted with the fixture's RSA key, and hands out a one-use refresh_csrf.
 * cookie/refresh spends that value to create a successor, and confirm/refresh retires the
 * predecessor. The handlers hold only a weak pointer, so once the fixture is gone they answer 503
 * instead of reaching its state.
 */
#include "support/session_fixture.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <set>

#include "support/video_fixture.h"

namespace velmora {
namespace {

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kInfo = "/x/passport-login/web/cookie/info";
constexpr const char* kCorrespond = "/correspond/1/*";
constexpr const char* kRefresh = "/x/passport-login/web/cookie/refresh";
constexpr const char* kConfirm = "/x/passport-login/web/confirm/refresh";
constexpr long long kDayMs = 86'400'000;
constexpr long long kEpochMs = 1'700'000'000'000;  // the fake clock's day 0

// A leading "; " lets the first cookie match the same pattern as the rest, and the value runs to
// the next ';' or the end. With "SESSDATA=session-1; bili_jct=csrf1", bili_jct is found at 20,
// start is 20+8+3=31, and the value is "csrf1".
std::string cookie_in(const std::string& cookies, const std::string& name) {
    const std::string text = "; " + cookies;
    const auto at = text.find("; " + name + "=");
    if (at == std::string::npos) return {};
    const auto start = at + name.size() + 3;
    return text.substr(start, text.find(';', start) - start);
}

FakeService::Answer json(std::string body) { return {.body = std::move(body), .content_type = kJson}; }

FakeService::Answer refusal(int code, const char* message) {
    return json(R"({"code":)" + std::to_string(code) + R"(,"message":")" + message + R"(","ttl":1})");
}

std::string decrypt_with(EVP_PKEY* key, const std::string& path) {
    // The path is hex, two digits per byte, so an empty or odd-length path is rejected before any
    // decryption.
    if (path.empty() || path.size() % 2 != 0) return {};
    std::string cipher;
    for (std::size_t at = 0; at < path.size(); at += 2) {
        cipher += static_cast<char>(std::stoi(path.substr(at, 2), nullptr, 16));
    }
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    // The output buffer is as long as the ciphertext, which an RSA plaintext never exceeds; size
    // then comes back holding the real length.
    std::string plain(cipher.size(), '\0');
    std::size_t size = plain.size();
    // Padding must be OAEP, with SHA-256 for both the hash and MGF1. A mismatch in key, padding or
    // ciphertext makes one of the calls fail, and the result is then empty.
    const bool opened = context != nullptr && EVP_PKEY_decrypt_init(context) > 0 &&
                        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) > 0 &&
                        EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha256()) > 0 &&
                        EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha256()) > 0 &&
                        EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char*>(plain.data()), &size,
                                         reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size()) > 0;
    EVP_PKEY_CTX_free(context);
    if (!opened) return {};
    plain.resize(size);
    return plain;
}

}  // namespace

struct SessionFixture::State {
    struct Live {
        std::string csrf;
        std::string refresh_token;
        // born is the fake day on which the session was made; its age is day minus born.
        int born = 0;
        // Set by confirm/refresh; a retired session is never live again.
        bool retired = false;
        std::string refresh_csrf;  // handed out by the correspond page, good for one refresh
        std::string predecessor;   // the SESSDATA this one renews, until confirmed
    };

    ~State() { EVP_PKEY_free(key); }

    std::mutex mutex;
    EVP_PKEY* key = nullptr;
    // The fake clock, moved only by set_day. made numbers the sessions and only grows, so ids
    // never repeat.
    int day = 0;
    int made = 0;
    int renewals = 0;
    long long timestamp = 0;  // the last cookie/info answer's
    std::map<std::string, Live> sessions;  // by SESSDATA
    // Paths whose step answers a refusal or a 502 page in place of its normal answer; nothing
    // removes an entry.
    std::set<std::string> refused, dropped;

    // The live session the request's cookies name; null when none.
    Live* live(const RecordedRequest& request, std::string* sessdata = nullptr) {
        const std::string id = cookie_in(request.header("Cookie"), "SESSDATA");
        const auto found = sessions.find(id);
        // A session is live for days born through born+29: one born on day 0 is accepted on day 29
        // and refused from day 30 on. A request without a SESSDATA cookie looks up the empty id,
        // and make_session never issues that id.
        if (found == sessions.end() || found->second.retired || day - found->second.born >= kLifetimeDays)
            return nullptr;
        if (sessdata != nullptr) *sessdata = id;
        return &found->second;
    }

    std::string make_session(std::vector<std::pair<std::string, std::string>>& set_cookies, std::string predecessor) {
        ++made;
        const std::string id = "session-" + std::to_string(made);
        // Each session's csrf, token and sid carry the same counter, so the third session made is
        // session-3, with csrf3 and token-3.
        Live session{.csrf = "csrf" + std::to_string(made), .refresh_token = "token-" + std::to_string(made),
                     .born = day, .predecessor = std::move(predecessor)};
        const std::pair<std::string, std::string> cookies[] = {
            {"SESSDATA", id}, {"bili_jct", session.csrf}, {"DedeUserID", "3493110839"},
            {"DedeUserID__ckMd5", "5c2f0a8e7d41b396"}, {"sid", "sid" + std::to_string(made)}};
        for (const auto& [name, value] : cookies) {
            // Cookies go out as Set-Cookie pairs appended to the caller's list, which the refresh
            // handler uses as its answer headers.
            set_cookies.emplace_back("Set-Cookie", name + "=" + value + "; Path=/; Domain=127.0.0.1; HttpOnly");
        }
        sessions[id] = session;
        return id;
    }

    // The refusal or gateway page a test asked for in place of the step's answer.
    std::optional<FakeService::Answer> forced(const std::string& path) {
        // drop is checked first, so a path both dropped and refused answers with the 502 page.
        if (dropped.contains(path)) return FakeService::Answer{.status = 502, .body = "<html>bad gateway</html>"};
        if (refused.contains(path)) return refusal(-101, "账号未登录");
        return std::nullopt;
    }
};

SessionFixture::SessionFixture(FakeService& service) : service_(service), state_(std::make_shared<State>()) {
    // A fresh 1024-bit RSA key for each fixture; public_key and decrypt both use it.
    state_->key = EVP_RSA_gen(1024);
    using Weak = std::weak_ptr<State>;
    service_.handle("GET", kInfo, [weak = Weak(state_)](const RecordedRequest& request) {
        auto state = weak.lock();
        if (!state) return FakeService::Answer{.status = 503};
        std::lock_guard lock(state->mutex);
        if (auto answer = state->forced(kInfo)) return *answer;
        const State::Live* session = state->live(request);
        if (session == nullptr) return refusal(-101, "账号未登录");
        // The timestamp is in milliseconds from the fake day: on day 10 it is 1700000000000 +
        // 864000000 + 4321 = 1700864004321. It is kept fixture-wide, so only the latest
        // cookie/info answer, from any session, can open the correspond page.
        state->timestamp = kEpochMs + state->day * kDayMs + 4321;
        // refresh turns true once the session is 7 or more days old (born 0, day 7), while the
        // session stays live until day 30.
        const bool due = state->day - session->born >= kDueAfterDays;
        return json(std::string(R"({"code":0,"message":"0","ttl":1,"data":{"refresh":)") + (due ? "true" : "false") +
                    R"(,"timestamp":)" + std::to_string(state->timestamp) + "}}");
    });
    // The account answer, so that a check of the session sees the same verdict as the renewal.
    service_.handle("GET", "/x/space/myinfo", [weak = Weak(state_)](const RecordedRequest& request) {
        auto state = weak.lock();
        if (!state) return FakeService::Answer{.status = 503};
        std::lock_guard lock(state->mutex);
        if (state->live(request) == nullptr) return refusal(-101, "账号未登录");
        return json(R"({"code":0,"message":"0","ttl":1,"data":{"mid":3493110839,"name":"续期用户","level":5,)"
                    R"("vip":{"type":0,"status":0},"moral":70,"level_exp":{"current_level":5,"current_exp":12345,)"
                    R"("next_exp":28800},"coins":3}})");
    });
    service_.handle("GET", kCorrespond, [weak = Weak(state_)](const RecordedRequest& request) {
        auto state = weak.lock();
        if (!state) return FakeService::Answer{.status = 503};
        // Strips the pattern's length less its "*", leaving what follows "/correspond/1/":
        // "/correspond/1/ab12" gives "ab12".
        const std::string path = request.path().substr(std::string(kCorrespond).size() - 1);
        std::lock_guard lock(state->mutex);
        const std::string message = decrypt_with(state->key, path);
        if (auto answer = state->forced(kCorrespond)) return *answer;
        State::Live* session = state->live(request);
        // The decrypted text must be exactly "refresh_" followed by the stored timestamp. A dead
        // session or any other text gets the 404 page.
        if (session == nullptr || message != "refresh_" + std::to_string(state->timestamp)) {
            return FakeService::Answer{.status = 404, .body = "<html><title>出错啦!</title></html>",
                                       .content_type = "text/html"};
        }
        // Overwrites any earlier refresh_csrf of this session, so only the latest page's value
        // works.
        session->refresh_csrf = "refresh-csrf-" + std::to_string(state->timestamp);
        return FakeService::Answer{
            .body = "<!DOCTYPE html>\n<html lang=\"zh-Hans\">\n<head><title>Correspond</title></head>\n<body>\n"
                    "  <div id=\"1-name\">" + session->refresh_csrf + "</div>\n  <div id=\"token-iframe-app\"></div>\n"
                    "</body>\n</html>\n",
            .content_type = "text/html; charset=utf-8"};
    });
    service_.handle("POST", kRefresh, [weak = Weak(state_)](const RecordedRequest& request) {
        auto state = weak.lock();
        if (!state) return FakeService::Answer{.status = 503};
        std::lock_guard lock(state->mutex);
        if (auto answer = state->forced(kRefresh)) return *answer;
        std::string id;
        State::Live* session = state->live(request, &id);
        // The form body gets a "?" prefix so that query_value can read it the way it reads a
        // target's query.
        const std::string form = "?" + request.body;
        if (session == nullptr) return refusal(-101, "账号未登录");
        // Checks run in this order, so a wrong csrf reports -111 even when refresh_csrf or the
        // token is also wrong.
        if (query_value(form, "csrf") != session->csrf) return refusal(-111, "csrf 校验失败");
        // An empty refresh_csrf means no correspond page has been served since the last refresh,
        // so a form that also sends an empty value still fails.
        if (session->refresh_csrf.empty() || query_value(form, "refresh_csrf") != session->refresh_csrf ||
            query_value(form, "source") != "main_web" ||
            query_value(form, "refresh_token") != session->refresh_token) {
            return refusal(86095, "refresh_csrf 错误或 refresh_token 与 cookie 不匹配");
        }
        // Spent before the new session is made, so repeating the same refresh answers 86095.
        session->refresh_csrf.clear();
        FakeService::Answer answer;
        // The new session records the old SESSDATA as its predecessor; the old session stays live
        // until confirm retires it.
        const std::string renewed = state->make_session(answer.headers, id);
        answer.content_type = kJson;
        answer.body = R"({"code":0,"message":"0","ttl":1,"data":{"status":0,"message":"","refresh_token":")" +
                      state->sessions[renewed].refresh_token + R"("}})";
        return answer;
    });
    service_.handle("POST", kConfirm, [weak = Weak(state_)](const RecordedRequest& request) {
        auto state = weak.lock();
        if (!state) return FakeService::Answer{.status = 503};
        std::lock_guard lock(state->mutex);
        if (auto answer = state->forced(kConfirm)) return *answer;
        // Confirm comes with the new session's cookies and csrf, but with the predecessor's
        // refresh token.
        State::Live* session = state->live(request);
        const std::string form = "?" + request.body;
        if (session == nullptr) return refusal(-101, "账号未登录");
        if (query_value(form, "csrf") != session->csrf) return refusal(-111, "csrf 校验失败");
        // A confirm clears the predecessor, so a second confirm finds no old session and answers
        // -400; a session from log_in has no predecessor to begin with.
        const auto old = state->sessions.find(session->predecessor);
        if (old == state->sessions.end() || query_value(form, "refresh_token") != old->second.refresh_token) {
            return refusal(-400, "请求错误");
        }
        old->second.retired = true;
        session->predecessor.clear();
        // Only a confirmed renewal counts; a refresh that is never confirmed leaves the count
        // unchanged.
        ++state->renewals;
        return json(R"({"code":0,"message":"0","ttl":1})");
    });
}

ServiceHosts SessionFixture::hosts() const {
    const std::string base = service_.base_url();
    // Every host is the fake service's address, with the current API form.
    ServiceHosts hosts{base, base, base, base, base, ApiForm::Current, 0};
    hosts.renewal_key = public_key();
    return hosts;
}

std::string SessionFixture::public_key() const {
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(state_->key, &der);
    // EVP_EncodeBlock writes four characters per three bytes plus a terminating NUL. The buffer is
    // sized for that and then cut to the returned length, so 162 DER bytes give a 217-byte buffer
    // and 216 characters.
    std::string body(4 * ((size + 2) / 3) + 1, '\0');
    body.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(body.data()), der, size));
    OPENSSL_free(der);
    return body;
}

std::string SessionFixture::decrypt(const std::string& path) const { return decrypt_with(state_->key, path); }

SessionFixture::Session SessionFixture::log_in() {
    std::lock_guard lock(state_->mutex);
    std::vector<std::pair<std::string, std::string>> set_cookies;
    // Made directly, without a request: the Set-Cookie list is discarded and the cookie string is
    // built from the stored session.
    const std::string id = state_->make_session(set_cookies, {});
    const State::Live& session = state_->sessions[id];
    // The returned cookies hold only SESSDATA, bili_jct and DedeUserID, which is enough for live()
    // and the csrf checks.
    return {"SESSDATA=" + id + "; bili_jct=" + session.csrf + "; DedeUserID=3493110839", session.refresh_token};
}

void SessionFixture::set_day(int day) {
    std::lock_guard lock(state_->mutex);
    // Moving the day leaves every session's born day as it is, so going back makes sessions
    // younger; cookie/info's timestamp follows on its next answer.
    state_->day = day;
}

bool SessionFixture::accepts(const std::string& cookies) const {
    RecordedRequest request;
    // A request carrying only the Cookie header goes through live(), so the verdict matches the
    // one the handlers give.
    request.headers.emplace_back("Cookie", cookies);
    std::lock_guard lock(state_->mutex);
    return state_->live(request) != nullptr;
}

int SessionFixture::renewals() const {
    std::lock_guard lock(state_->mutex);
    return state_->renewals;
}

void SessionFixture::refuse(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    state_->refused.insert(path);
}

void SessionFixture::drop(const std::string& path) {
    std::lock_guard lock(state_->mutex);
    // Same matching as refuse; a path in both sets answers with the 502 page.
    state_->dropped.insert(path);
}

}  // namespace velmora
