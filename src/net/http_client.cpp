/*
 * Runs one HTTP request through a libcurl easy handle and collects the whole answer in memory.
 * http_send sets up the handle from an HttpRequest and points four callbacks at one TransferState
 * on its stack. on_request_ready marks when the request goes out, and on_progress watches for
 * stalls after that. on_header keeps only the last answer's head, and on_body appends the body
 * under its cap. After curl_easy_perform returns, error_of turns the curl code and the flags set
 * by the callbacks into an HttpError, and the response is moved out; header and header_lines read
 * back from the stored head.
 */
#include "net/http_client.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "foundation/text.h"
#include "net/curl_easy.h"
#include "net/http_text.h"

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

// Ceiling that limits_for puts on a derived total: two minutes.
constexpr long kLongestTotalMs = 120000;
// Far beyond any real head, and fixed: a small body cap must not refuse an ordinary head.
constexpr std::size_t kMaxHeadBytes = std::size_t{1} << 20;

// Shared by all four callbacks through their user pointer. It lives on http_send's stack, so it
// outlives curl_easy_perform. The flags record why a callback ended the transfer; curl alone would
// report only a generic write or callback abort.
struct TransferState {
    CURL* handle = nullptr;
    HttpResponse response;
    std::size_t max_body = kDefaultMaxBodyBytes;
    long idle_ms = 0;
    bool prepared = false;   // the request was about to go out on a standing connection
    bool idle_expired = false;
    bool too_large = false;
    // Bytes down plus up at the last progress call. Starting at -1 makes the first call always
    // count as movement.
    curl_off_t moved = -1;
    Clock::time_point last_move = Clock::now();
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const std::size_t bytes = size * count;
    curl_off_t announced = -1;
    // Curl stores -1 when no length was announced, which skips the first test below.
    curl_easy_getinfo(state->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // An announced length over the cap fails before the first byte is kept; without one, at the byte that
    // passes it. Returning less than was given ends the transfer.
    if ((announced > 0 && static_cast<std::uint64_t>(announced) > state->max_body) ||
        state->response.body.size() + bytes > state->max_body) {
        state->too_large = true;
        // Swapping with an empty string releases the kept bytes rather than only clearing them, so
        // a refused body holds no memory.
        std::string().swap(state->response.body);
        return 0;
    }
    state->response.body.append(data, bytes);
    return bytes;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    HttpResponse& response = state->response;
    const std::string_view line(data, size * count);
    // Every answer (an informational one, a redirect, the final one) starts afresh; trailers are ignored.
    if (line.starts_with("HTTP/")) {
        // Example: a 100 Continue followed by a 200 leaves only the 200's head, because the second
        // status line clears the first.
        response.head.clear();
        response.head_complete = false;
    } else if (response.head_complete) {
        return line.size();
    }
    // A head is a few kilobytes; one that never ends is as bad as a body that never does.
    if (response.head.size() + line.size() > kMaxHeadBytes) {
        // Reported as too_large, like an oversized body; returning 0 aborts the transfer.
        state->too_large = true;
        return 0;
    }
    response.head.append(line);
    // The empty line closes the head, so non-status lines after it are dropped by the test above.
    if (line == "\r\n" || line == "\n") response.head_complete = true;
    return line.size();
}

// Called once the connection stands and the request is about to go out; the idle clock starts here.
int on_request_ready(void* user, char*, char*, int, int) {
    auto* state = static_cast<TransferState*>(user);
    state->prepared = true;
    state->last_move = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* state = static_cast<TransferState*>(user);
    const auto now = Clock::now();
    // Before the request is out, time spent connecting belongs to the connect limit, so the idle
    // clock is kept reset. Any change in the byte total also resets it.
    if (!state->prepared || down + up != state->moved) {
        state->moved = down + up;
        state->last_move = now;
        return 0;
    }
    // Example: with idle_ms 15000 and the last byte moved at t, calls before t+15 s keep going and
    // the first one at or after t+15 s ends the transfer.
    if (now - state->last_move < std::chrono::milliseconds(state->idle_ms)) return 0;
    state->idle_expired = true;
    // Non-zero aborts the transfer; error_of then reports timed_out from the flag.
    return 1;
}

// POST stays curl's own so that a 301/302/303 turns it into GET as browsers do; a body with GET needs the
// method named, or curl would send POST.
void set_method_and_body(CURL* handle, HttpMethod method, const std::string& body) {
    method = normalized_method(method);
    if (method == HttpMethod::Head) {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        return;
    }
    // Traces: GET without a body sets nothing here; GET with a body, PUT, DELETE and the others
    // name their method; POST never does.
    if (method != HttpMethod::Post && (method != HttpMethod::Get || !body.empty())) {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(method_name(method)).c_str());
    }
    if (method == HttpMethod::Post || !body.empty()) {
        static const char kNothing[] = "";
        // The size is set before COPYPOSTFIELDS so curl copies exactly that many bytes, NUL bytes
        // included, instead of measuring a C string.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.empty() ? kNothing : body.data());
    }
}

void set_credentials(CURL* handle, const HttpRequest& request) {
    if (const auto& proxy = request.proxy_credentials) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy->user.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy->password.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    if (const auto& server = request.server_credentials) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, server->user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, server->password.c_str());
        // Basic sends the credentials at once; any lets curl negotiate whichever scheme the server
        // offers.
        const unsigned long scheme = server->scheme == HttpAuthScheme::basic ? CURLAUTH_BASIC : CURLAUTH_ANY;
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(scheme));
    }
}

HttpError error_of(CURLcode code, const TransferState& state) {
    // The callbacks' flags win over the code because their aborts surface as generic curl errors
    // that would otherwise map to other.
    if (state.too_large) return HttpError::too_large;
    if (state.idle_expired) return HttpError::timed_out;
    switch (code) {
        case CURLE_OK:
            return HttpError::none;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpError::no_connection;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::timed_out;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return HttpError::cut_off;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return HttpError::certificate;
        default:
            return HttpError::other;
    }
}

std::vector<std::string> lines_of(std::string_view head) { return split_text(head, kCrLf); }

}  // namespace

HttpLimits limits_for(long connect_ms, long idle_ms) {
    // Examples: idle 15000 gives 60000; idle 60000 gives 120000 (the cap); idle 200000 gives
    // 200000, since the total never falls below the idle limit.
    const long total = std::max(idle_ms, std::min(4 * idle_ms, kLongestTotalMs));
    return {.connect_ms = connect_ms, .idle_ms = idle_ms, .total_ms = total};
}

std::string HttpResponse::header_lines() const {
    std::string out;
    bool first = true;
    for (const std::string& line : lines_of(head)) {
        if (first) {
            first = false;
            // Only the first entry is tested as a status line. Empty entries, the closing one
            // included, are dropped below.
            if (line.starts_with("HTTP/")) continue;
        }
        if (line.empty()) continue;
        out += line;
        out += kCrLf;
    }
    return out;
}

std::string HttpResponse::header(std::string_view name) const {
    for (const std::string& line : lines_of(head)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string line_name = trim_blanks(std::string_view(line).substr(0, colon));
        // Equal length plus a case-blind prefix match amounts to case-blind equality, so
        // Set-Cookie2 does not match Set-Cookie.
        if (line_name.size() == name.size() && starts_with_ignore_case(line_name, name)) {
            return trim_blanks(std::string_view(line).substr(colon + 1));
        }
    }
    return {};
}

HttpResponse http_send(const HttpRequest& request) {
    CurlEasy easy;
    // Without a handle nothing is attempted, and the response carries only the error.
    if (!easy) return {.error = HttpError::no_client};
    CURL* handle = easy.get();

    const HttpLimits& limits = request.limits;
    TransferState state;
    state.handle = handle;
    state.idle_ms = limits.idle_ms;
    state.max_body = limits.max_body_bytes > 0 ? limits.max_body_bytes : kDefaultMaxBodyBytes;
    // Example: total_ms 0 with idle_ms 15000 takes 60000.
    const long total_ms = limits.total_ms > 0 ? limits.total_ms : limits_for(limits.connect_ms, limits.idle_ms).total_ms;

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, request.version == HttpVersion::http_1_0
                                                       ? static_cast<long>(CURL_HTTP_VERSION_1_0)
                                                       : static_cast<long>(CURL_HTTP_VERSION_1_1));
    if (request.user_agent) curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent->c_str());
    set_proxy(handle, request.proxy_url);
    set_credentials(handle, request);
    set_redirects(handle, request.follow_redirects);
    set_method_and_body(handle, request.method, request.body);

    // The list must outlive curl_easy_perform because the handle only points at it.
    CurlHeaderList headers;
    for (const std::string& line : request.header_lines) headers.add_line(line);
    headers.suppress_curl_defaults();

    // Keeps curl from using signals for its timeouts, which matters in a threaded process.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps a proxy's CONNECT reply out of on_header, so the head holds only the server's answers.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, on_request_ready);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &state);
    // The transfer-info callback runs only with progress turned on, and the idle limit depends on
    // it.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, total_ms);

    const CURLcode code = curl_easy_perform(handle);
    HttpResponse& response = state.response;
    // Read even after a failure: it is the last status received, or 0 when none came.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    response.error = error_of(code, state);
    // A send error means the request may not have gone out whole, so it counts as not sent.
    response.request_sent = state.prepared && code != CURLE_SEND_ERROR;
    // Parsed from the last answer's head only, since on_header clears earlier ones.
    response.set_cookies = set_cookie_values(response.head);
    return std::move(response);
}

std::string_view error_name(HttpError error) {
    switch (error) {
        case HttpError::none: return "none";
        case HttpError::no_client: return "no client";
        case HttpError::no_connection: return "no connection";
        case HttpError::timed_out: return "timed out";
        case HttpError::cut_off: return "cut off";
        case HttpError::certificate: return "certificate";
        case HttpError::too_large: return "too large";
        case HttpError::other: return "other";
    }
    // Reached only for a value outside the named enumerators.
    return "other";
}

}  // namespace velmora
