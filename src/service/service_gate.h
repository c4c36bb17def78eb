#pragma once
// What every call of the service's API in the current form goes through: the WBI key (fetched once a day, and
// again when the service refuses a signature), the visitor cookies the service expects of a browser, the pace
// of listings and lookups, and the back-off after a risk-control answer. The original form bypasses it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/json.h"
#include "net/http_client.h"
#include "net/http_fetch.h"
#include "net/service_hosts.h"
#include "service/wbi.h"

namespace velmora {

// The time the gate reads and the pauses it makes; a test drives them instead of waiting.
struct GateClock {
    std::function<std::int64_t()> unix_seconds{};                  // empty: the system clock
    std::function<std::chrono::steady_clock::time_point()> now{};  // empty: the steady clock
    std::function<void(std::chrono::milliseconds)> wait{};         // empty: sleep
};

struct ApiCall {
    std::string path;  // on the API host
    QueryParams params{};
    bool sign = false;      // WBI-signed query
    bool paced = false;     // a listing or lookup request, which waits its turn
    std::string cookies{};  // the session; the visitor cookies are added when it has none of its own
    std::string referer{};  // the page the web site asks from; empty: the main site's front page
};

struct ApiAnswer {
    HttpError error = HttpError::none;  // not none: the request failed on its way and no whole answer came
    long status = 0;   // 0 when nothing came
    std::string text;  // the body as text
    Json json;
};

// One request as an answer of the API, outside the gate: the body as text, parsed, with its status and the
// transport's error.
ApiAnswer fetch_answer(const std::string& url, FetchOptions options = {});

// The parameters as an unsigned query, each name and value percent-encoded.
std::string plain_query(const QueryParams& params);

// Why a request the service's risk control refused failed, as the task's tip says it.
inline constexpr const char* kRiskRefusalReason = "请求被拒绝(风控)";
// A risk-control refusal: code -352 or -412, or a code 0 whose data holds a v_voucher (the challenge the web
// page would show) and no stream.
bool is_risk_refusal(const Json& answer);

// Retries after a risk-control answer, each after twice the pause before: 2, 4 and 8 seconds.
inline constexpr int kRiskRetries = 3;
inline constexpr std::chrono::seconds kFirstRiskPause{2};

class StreamListMemory;

class ServiceGate {
  public:
    // Told the pause before each retry after a risk-control answer, and 0 when the call that waited has
    // ended.
    using WaitObserver = std::function<void(std::chrono::seconds pause)>;

    ServiceGate();
    ~ServiceGate();
    ServiceGate(const ServiceGate&) = delete;
    ServiceGate& operator=(const ServiceGate&) = delete;

    void set_clock(GateClock clock);
    void on_waiting(WaitObserver observer);

    // One GET of the API host. A signed call refused for its signature (-352, -403, or a v_voucher) is signed
    // again with a key fetched anew; an answer of risk control (HTTP 412, is_risk_refusal) is asked again after
    // a pause, at most kRiskRetries times; the last answer is returned whatever it says.
    ApiAnswer call(const ServiceHosts& hosts, const ApiCall& call);
    // Waits for the turn of a listing or lookup request, as the hosts' pace allows.
    void pace(const ServiceHosts& hosts);

    // A stream list by its request's key: asked once while its addresses last (stream_list_memory.h), by
    // everything of this run that wants it. fresh: asked anew.
    ApiAnswer stream_list(const std::string& key, bool fresh, const std::function<ApiAnswer()>& ask);

    // The day's mixing key, fetched from the navigation endpoint when none is known; empty when none came.
    std::string wbi_key(const ServiceHosts& hosts);
    // "buvid3=...; buvid4=..." from the visitor endpoint, asked once; empty when none came.
    std::string visitor_cookies(const ServiceHosts& hosts);

  private:
    ApiAnswer send(const ServiceHosts& hosts, const ApiCall& call);
    std::int64_t unix_seconds() const;
    void wait(std::chrono::milliseconds time) const;
    void forget_key();

    mutable std::mutex mutex_;
    GateClock clock_;
    WaitObserver observer_;
    std::string key_;
    std::int64_t key_day_ = -1;
    std::string visitor_;
    std::chrono::steady_clock::time_point next_turn_{};
    std::unique_ptr<StreamListMemory> stream_lists_;
};

}  // namespace velmora
