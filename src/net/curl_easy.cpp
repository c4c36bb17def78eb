#include "net/curl_easy.h"

#include <chrono>
#include <mutex>

#include "foundation/text.h"
#include "net/http_text.h"

namespace velmora {

namespace {

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

struct TransferState {
    TransferResult result;
    long idle_ms = 0;
    curl_off_t moved = -1;
    Clock::time_point last_move = Clock::now();
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    state->result.body.append(data, size * count);
    return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    const std::string_view line(data, size * count);
    // Every answer (an informational one, a redirect, the final one) starts afresh; trailers are ignored.
    if (line.starts_with("HTTP/")) {
        state->result.head.clear();
        state->result.head_complete = false;
    } else if (state->result.head_complete) {
        return line.size();
    }
    state->result.head.append(line);
    if (line == "\r\n" || line == "\n") state->result.head_complete = true;
    return line.size();
}

// Called once the connection stands and the request is about to go out; the idle clock starts here.
int on_request_ready(void* user, char*, char*, int, int) {
    auto* state = static_cast<TransferState*>(user);
    state->result.request_sent = true;
    state->last_move = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* state = static_cast<TransferState*>(user);
    const auto now = Clock::now();
    if (!state->result.request_sent || down + up != state->moved) {
        state->moved = down + up;
        state->last_move = now;
        return 0;
    }
    // Ending the transfer here makes it fail like any other time-out after the request went out.
    return now - state->last_move >= std::chrono::milliseconds(state->idle_ms) ? 1 : 0;
}

}  // namespace

CurlEasy::CurlEasy() {
    global_init_once();
    handle_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
    if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) curl_easy_cleanup(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

CurlHeaderList::~CurlHeaderList() { curl_slist_free_all(list_); }

void CurlHeaderList::append(const std::string& line) {
    if (curl_slist* grown = curl_slist_append(list_, line.c_str())) list_ = grown;
}

void CurlHeaderList::add_line(std::string_view line) {
    const std::string clean = single_line(line);
    const auto colon = clean.find(':');
    if (colon == std::string::npos) return;
    const std::string name = trim_blanks(std::string_view(clean).substr(0, colon));
    if (name.empty()) return;
    names_.push_back(name);
    // curl reads "Name:" with nothing after it as "drop this header"; "Name;" sends it empty.
    if (trim_blanks(std::string_view(clean).substr(colon + 1)).empty()) {
        append(name + ";");
    } else {
        append(clean);
    }
}

void CurlHeaderList::add(std::string_view name, std::string_view value) {
    add_line(std::string(trim_blanks(name)) + ": " + trim_blanks(value));
}

bool CurlHeaderList::has(std::string_view name) const {
    for (const std::string& have : names_) {
        if (have.size() == name.size() && starts_with_ignore_case(have, name)) return true;
    }
    return false;
}

void CurlHeaderList::add_lines(std::string_view headers) {
    for (const std::string& line : split_text(headers, kCrLf)) {
        if (!line.empty()) add_line(line);
    }
}

void CurlHeaderList::suppress_unless_present(std::string_view name) {
    if (!has(name)) append(std::string(name) + ":");
}

void CurlHeaderList::suppress_curl_defaults() {
    suppress_unless_present("Accept");
    suppress_unless_present("Content-Type");
    suppress_unless_present("Expect");
}

void set_method_and_body(CURL* handle, int method, std::string_view body) {
    method = normalized_method(method);
    if (method == 2) {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        return;
    }
    // POST stays curl's own so that a 301/302/303 turns it into GET as browsers do; a body with GET needs the
    // method named, or curl would send POST.
    if (method >= 3 || (method == 0 && !body.empty())) {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(method_name(method)).c_str());
    }
    if (method == 1 || !body.empty()) {
        static const char kNothing[] = "";
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, body.empty() ? kNothing : body.data());
    }
}

void set_proxy(CURL* handle, const std::string& proxy_url) {
    curl_easy_setopt(handle, CURLOPT_PROXY, proxy_url.c_str());
}

void set_redirects(CURL* handle, bool follow) {
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
}

TransferResult run_transfer(const CurlEasy& easy, const CurlHeaderList& headers, const TransferLimits& limits) {
    CURL* handle = easy.get();
    TransferState state;
    state.idle_ms = limits.idle_ms;

    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, on_request_ready);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &state);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_ms);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits.total_ms);

    state.result.code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &state.result.status);
    return std::move(state.result);
}

std::string header_lines_of(std::string_view head) {
    std::string out;
    bool first = true;
    for (const std::string& line : split_text(head, kCrLf)) {
        if (first) {
            first = false;
            if (line.starts_with("HTTP/")) continue;
        }
        if (line.empty()) continue;
        out += line;
        out += kCrLf;
    }
    return out;
}

std::string header_value_of(std::string_view head, std::string_view name) {
    for (const std::string& line : split_text(head, kCrLf)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string line_name = trim_blanks(std::string_view(line).substr(0, colon));
        if (line_name.size() == name.size() && starts_with_ignore_case(line_name, name)) {
            return trim_blanks(std::string_view(line).substr(colon + 1));
        }
    }
    return {};
}

}  // namespace velmora
