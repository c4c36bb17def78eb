/*
 * Routes API requests through one shared object, which keeps the day's WBI key, the visitor
 * cookies and the next paced turn under a single mutex. call() paces the request, then sends it.
 * send() adds visitor cookies when the session has no buvid3 and either signs the query or encodes
 * it plainly. call() then re-signs once on a signature refusal and repeats risk-control answers
 * after doubling pauses. No request or wait is made while the mutex is held; values needed outside
 * it are copied first.
 */
#include "service/service_gate.h"

#include <thread>

#include "foundation/text.h"
#include "net/http_fetch.h"
#include "net/url_parts.h"
#include "service/stream_list_memory.h"

namespace velmora {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// The API endpoints of today refuse clients that do not look like a browser on the main site.
ApiAnswer get(const std::string& url, const ServiceHosts& hosts, std::string cookies,
              const std::string& referer = {}) {
    return fetch_answer(url, {.cookies = &cookies, .extra_headers = page_request_headers(hosts, referer)});
}

// Matches a code-0 answer that carries a v_voucher challenge but has neither dash video nor durl
// streams.
bool has_voucher(const Json& answer) {
    return answer.serialize_at("code") == "0" && !answer.get_text("data.v_voucher").empty() &&
           answer.count("data.dash.video") == 0 && answer.count("data.durl") == 0;
}

// This differs from is_risk_refusal: -403 counts here and -412 does not. A -412 on a signed call
// therefore goes straight to the risk-control pause without fetching a new key.
bool refused_signature(const ApiAnswer& answer) {
    const std::string code = answer.json.serialize_at("code");
    return code == "-352" || code == "-403" || has_voucher(answer.json);
}

bool risk_control(const ApiAnswer& answer) { return answer.status == 412 || is_risk_refusal(answer.json); }

// buvid3= counts only at the start or after a space or ';', so a cookie whose name merely ends in
// buvid3 does not match.
bool has_visitor_cookie(const std::string& cookies) {
    return cookies.starts_with("buvid3=") || cookies.find(" buvid3=") != std::string::npos ||
           cookies.find(";buvid3=") != std::string::npos;
}

}  // namespace

std::string plain_query(const QueryParams& params) {
    std::string query;
    for (const auto& [name, value] : params) {
        query += (query.empty() ? "" : "&") + percent_encoded(name) + "=" + percent_encoded(value);
    }
    return query;
}

// Any status_code or error pointer the caller set in options is overwritten, so the caller reads
// both from the answer.
ApiAnswer fetch_answer(const std::string& url, FetchOptions options) {
    ApiAnswer answer;
    int status = 0;
    options.status_code = &status;
    options.error = &answer.error;
    answer.text = utf8_to_text(http_fetch(url, options));
    answer.status = status;
    answer.json.parse(answer.text);
    return answer;
}

bool is_risk_refusal(const Json& answer) {
    const std::string code = answer.serialize_at("code");
    return code == "-352" || code == "-412" || has_voucher(answer);
}

ServiceGate::ServiceGate() : stream_lists_(std::make_unique<StreamListMemory>()) {}

ServiceGate::~ServiceGate() = default;

ApiAnswer ServiceGate::stream_list(const std::string& key, bool fresh, const std::function<ApiAnswer()>& ask) {
    // The memory is given the gate's clock, so a test clock also decides when kept lists expire.
    return stream_lists_->answer(key, fresh, unix_seconds(), ask);
}

void ServiceGate::set_clock(GateClock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void ServiceGate::on_waiting(WaitObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::int64_t ServiceGate::unix_seconds() const {
    std::lock_guard lock(mutex_);
    if (clock_.unix_seconds) return clock_.unix_seconds();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ServiceGate::wait(std::chrono::milliseconds time) const {
    // The wait function is copied under the lock and called after the lock is released, so other
    // threads can use the gate during a long pause.
    std::function<void(std::chrono::milliseconds)> wait_for;
    {
        std::lock_guard lock(mutex_);
        wait_for = clock_.wait;
    }
    if (wait_for) {
        wait_for(time);
    } else {
        std::this_thread::sleep_for(time);
    }
}

void ServiceGate::pace(const ServiceHosts& hosts) {
    if (hosts.requests_per_second <= 0) return;
    // Turns are handed out in arrival order. At 4 requests per second the interval is 250 ms, so
    // three calls arriving together wait 0, 250 and 500 ms. next_turn_ is booked before waiting,
    // so later callers queue behind.
    const std::chrono::milliseconds interval(1000 / hosts.requests_per_second);
    std::chrono::steady_clock::time_point now;
    std::chrono::steady_clock::time_point turn;
    {
        std::lock_guard lock(mutex_);
        now = clock_.now ? clock_.now() : std::chrono::steady_clock::now();
        turn = std::max(now, next_turn_);
        next_turn_ = turn + interval;
    }
    if (turn > now) wait(std::chrono::duration_cast<std::chrono::milliseconds>(turn - now));
}

std::string ServiceGate::wbi_key(const ServiceHosts& hosts) {
    // The key is cached per day number (seconds / 86400). It is fetched again when that number
    // changes or when forget_key has emptied it.
    const std::int64_t day = unix_seconds() / kSecondsPerDay;
    {
        std::lock_guard lock(mutex_);
        if (!key_.empty() && key_day_ == day) return key_;
    }
    // The navigation answer names the pictures also for a visitor, whose call it otherwise refuses (-101).
    const ApiAnswer nav = get(hosts.api + "/x/web-interface/nav", hosts, visitor_cookies(hosts));
    const std::string key = wbi_mixing_key(wbi_picture_name(nav.json.get_text("data.wbi_img.img_url")),
                                           wbi_picture_name(nav.json.get_text("data.wbi_img.sub_url")));
    // An empty key is stored too, and the empty check above makes the next call fetch again.
    std::lock_guard lock(mutex_);
    key_ = key;
    key_day_ = day;
    return key_;
}

void ServiceGate::forget_key() {
    std::lock_guard lock(mutex_);
    key_.clear();
}

std::string ServiceGate::visitor_cookies(const ServiceHosts& hosts) {
    {
        std::lock_guard lock(mutex_);
        if (!visitor_.empty()) return visitor_;
    }
    const ApiAnswer spi = get(hosts.api + "/x/frontend/finger/spi", hosts, {});
    const std::string b3 = spi.json.get_text("data.b_3");
    const std::string b4 = spi.json.get_text("data.b_4");
    // When b_3 is missing nothing is stored, so every later call asks the visitor endpoint again.
    if (b3.empty()) return {};
    std::lock_guard lock(mutex_);
    visitor_ = "buvid3=" + b3 + (b4.empty() ? "" : "; buvid4=" + b4);
    return visitor_;
}

ApiAnswer ServiceGate::send(const ServiceHosts& hosts, const ApiCall& call) {
    std::string cookies = call.cookies;
    if (!has_visitor_cookie(cookies)) {
        const std::string visitor = visitor_cookies(hosts);
        // The two parts are joined with "; ", skipping either side when it is empty: "a=1" and
        // "buvid3=x" give "a=1; buvid3=x".
        cookies = cookies.empty() ? visitor : visitor.empty() ? cookies : cookies + "; " + visitor;
    }
    const std::string query =
        call.sign ? wbi_signed_query(call.params, wbi_key(hosts), unix_seconds()) : plain_query(call.params);
    return get(hosts.api + call.path + (query.empty() ? "" : "?" + query), hosts, cookies, call.referer);
}

ApiAnswer ServiceGate::call(const ServiceHosts& hosts, const ApiCall& call) {
    if (call.paced) pace(hosts);
    WaitObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
    }
    ApiAnswer answer;
    bool waited = false;
    std::chrono::seconds pause = kFirstRiskPause;
    // A call that keeps meeting risk control sends 4 times with the defaults, pausing 2, 4 and 8
    // seconds between sends, and returns the fourth answer. A signed call may send twice in one
    // round.
    for (int retry = 0;; ++retry) {
        answer = send(hosts, call);
        if (call.sign && refused_signature(answer)) {
            forget_key();
            answer = send(hosts, call);
        }
        if (!risk_control(answer) || retry == kRiskRetries) break;
        if (observer) observer(pause);
        waited = true;
        wait(pause);
        pause *= 2;
    }
    // The final 0 is sent only when some pause happened.
    if (waited && observer) observer(std::chrono::seconds(0));
    return answer;
}

}  // namespace velmora
