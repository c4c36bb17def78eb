/*
 * Sends one request through the shared HTTP client once the address passes as an absolute http or
 * https URL, and returns the page decoded by the character set its <meta> tag names. The URL goes
 * out as given. Limits, proxy, credentials and redirects are set on an HttpRequest, and the header
 * text is built in order: defaults, name normalization, keep-alive removal, then the cookie line.
 * http_send's outcome is sorted into the numbered status messages, and a failure after the head
 * keeps the partial body. New cookies are appended to the caller's text and, by default, merged
 * with the stored cookies.
 */
#include "net/http_session_request.h"

#include <algorithm>

#include "foundation/regex.h"
#include "foundation/text.h"
#include "net/charset.h"
#include <curl/curl.h>

#include "net/http_client.h"
#include "net/http_text.h"
#include "net/user_agents.h"

namespace velmora {

namespace {

// Holds one CURLU parse handle for the URL check and frees it once when destroyed. Copies are
// deleted so the handle has a single owner. A null handle means curl_url failed.
class CurlUrl {
public:
    CurlUrl() : url_(curl_url()) {}
    ~CurlUrl() { curl_url_cleanup(url_); }
    CurlUrl(const CurlUrl&) = delete;
    CurlUrl& operator=(const CurlUrl&) = delete;
    CURLU* get() const { return url_; }

private:
    CURLU* url_;
};

std::string url_part(const CurlUrl& url, CURLUPart which) {
    char* part = nullptr;
    // A missing part or a failed lookup yields an empty string. Otherwise the part is copied and
    // libcurl's buffer is freed.
    if (curl_url_get(url.get(), which, &part, 0) != CURLUE_OK || part == nullptr) return {};
    std::string out(part);
    curl_free(part);
    return out;
}

// Only absolute http and https addresses with a host can be requested.
bool url_splits(const std::string& url) {
    CurlUrl parsed;
    // Parsing uses no flags, so the text must name its scheme. Only http or https with a non-empty
    // host then passes.
    if (parsed.get() == nullptr || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    const std::string scheme = url_part(parsed, CURLUPART_SCHEME);
    return (scheme == "http" || scheme == "https") && !url_part(parsed, CURLUPART_HOST).empty();
}

// Each line, the caller's and every added default, ends in CR LF. Searches other than Content-Type
// include the blank after the colon, so "Accept:x" does not count as present. The Content-Type
// line is empty, and so skipped, for every method but Post.
std::string completed_headers(std::string_view extra, HttpMethod method) {
    std::string headers(extra);
    if (!headers.empty()) headers += kCrLf;
    struct Default {
        std::string_view search;
        std::string line;
    };
    const Default defaults[] = {
        {"User-Agent: ", "User-Agent: " + std::string(kBrowserUserAgent)},
        {"Accept: ", "Accept: text/html, application/xhtml+xml, */*"},
        {"Accept-Encoding: ", "Accept-Encoding: identity"},
        {"Accept-Language: ", "Accept-Language: zh-cn"},
        {"Content-Type:", method == HttpMethod::Post ? "Content-Type: application/x-www-form-urlencoded" : std::string()},
        {"Cache-Control: ", "Cache-Control: no-cache"},
    };
    for (const Default& item : defaults) {
        if (item.line.empty() || contains_ignore_case(headers, item.search)) continue;
        headers += item.line;
        headers += kCrLf;
    }
    return headers;
}

std::string without_keep_alive(std::string headers) {
    // The first line beginning with "Connection" decides. Only an exact keep-alive value removes
    // every "Connection: keep-alive" line ending in CR LF; any other value leaves all of them.
    if (headers.find("Connection") == std::string::npos) return headers;
    std::string first_line;
    for (const std::string& line : split_text(headers, kCrLf)) {
        if (line.starts_with("Connection")) {
            first_line = line;
            break;
        }
    }
    if (text_after(first_line, "Connection: ") != "keep-alive") return headers;
    static constexpr std::string_view kLine = "Connection: keep-alive\r\n";
    for (auto at = headers.find(kLine); at != std::string::npos; at = headers.find(kLine, at)) {
        // Searching again from the same offset also catches copies that follow each other
        // directly.
        headers.erase(at, kLine.size());
    }
    return headers;
}

std::string status_of(std::string_view head) {
    // "HTTP/1.1 200 OK" gives "200 OK" by skipping nine characters. A line that short or shorter
    // gives empty.
    const std::string_view line = head.substr(0, head.find(kCrLf));
    return line.size() > 9 ? std::string(line.substr(9)) : std::string();
}

// A page that names its character set in a <meta> tag is decoded from it; any other page is read as UTF-8.
std::string decoded_page(std::string_view body) {
    Regex regex;
    std::string charset;
    // The regex sees only the first 1024 bytes. For <meta charset="iso-8859-1">, the optional
    // non-word character takes the quote and the capture is iso-8859-1. An undecodable charset
    // falls back to UTF-8.
    if (regex.execute("<meta.+?charset=[^\\w]?([-\\w]+)", utf8_to_text(body.substr(0, 1024))) &&
        regex.count() > 0) {
        charset = regex.submatch(1, 1);
    }
    if (!charset.empty()) {
        if (std::optional<std::string> decoded = decode_charset(body, charset)) return *decoded;
    }
    return utf8_to_text(body);
}

}  // namespace

std::string http_session_request(std::string_view url, const SessionRequestOptions& options) {
    const auto fail = [&options](std::string_view message) {
        if (options.status_text != nullptr) *options.status_text = message;
        return std::string();
    };
    // An out-of-range method becomes GET, and the URL is kept exactly as given.
    HttpRequest request{.url = std::string(url), .method = normalized_method(options.method.value_or(HttpMethod::Get))};
    if (!url_splits(request.url)) return fail(kMessageBadUrl);

    const long long seconds = options.timeout.value_or(0);
    // Seconds of 1 or more, capped at 86400, become the connect and idle limits: 5 gives 5000 ms.
    // Absent, 0 or negative gives 30000 ms.
    const long ms = seconds >= 1 ? static_cast<long>(std::min(seconds, 86400LL) * 1000) : 30000L;
    request.limits = limits_for(ms, ms);
    // A given max_body_bytes replaces the cap that limits_for set.
    if (options.max_body_bytes) request.limits.max_body_bytes = *options.max_body_bytes;

    const std::string proxy = options.proxy.value_or("");
    if (!proxy.empty()) request.proxy_url = "http://" + proxy;
    // Credentials exist only when both parts are non-empty. The dereference is then valid, because
    // a non-empty value_or result means a value is present.
    const auto credentials = [](const std::optional<std::string>& user, const std::optional<std::string>& password) {
        std::optional<HttpCredentials> out;
        if (!user.value_or("").empty() && !password.value_or("").empty()) out = HttpCredentials{*user, *password};
        return out;
    };
    request.server_credentials = credentials(options.server_user, options.server_password);
    request.proxy_credentials = credentials(options.proxy_user, options.proxy_password);
    request.follow_redirects = !options.no_redirects.value_or(false);

    std::string headers = options.extra_headers.value_or("");
    if (options.complete_headers.value_or(true)) headers = completed_headers(headers, request.method);
    // Normalizing drops lines without a colon and leaves no trailing CR LF.
    if (options.normalize_names.value_or(true)) headers = normalize_header_names(headers);
    headers = without_keep_alive(std::move(headers));

    std::string cookies = options.cookies != nullptr ? *options.cookies : std::string();
    // A caller's own "Cookie:" line in any case wins over the stored cookie text. The stored text
    // is stripped of breaks and gets the "Cookie: " prefix only if it lacks one.
    if (!contains_ignore_case(headers, "Cookie:") && !cookies.empty()) {
        headers += kCrLf;
        if (!contains_ignore_case(cookies, "Cookie:")) headers += "Cookie: ";
        headers += single_line(cookies);
        headers += kCrLf;
    }
    request.header_lines = split_text(headers, kCrLf);
    // The body is set for every method, GET included. Non-empty upload_bytes win over body_text.
    request.body = !options.upload_bytes.value_or("").empty() ? *options.upload_bytes : options.body_text.value_or("");

    HttpResponse response = http_send(request);
    // A missing client is reported before any other field of the response is read.
    if (response.error == HttpError::no_client) return fail(kMessageNoSession);
    const bool read_failed = !response;
    if (read_failed) {
        // No request sent gives the send message, and a sent request without a complete head gives
        // the no-answer message. A failure after the head falls through as a failed read that
        // keeps the partial body.
        if (!response.request_sent) return fail(kMessageSendFailed);
        if (!response.head_complete) return fail(kMessageNoAnswer);
    }

    // A failed read is not reported as the answer's status: the message stays.
    if (options.status_text != nullptr) *options.status_text = read_failed ? kMessageReadFailed : status_of(response.head);
    // Earlier text in *returned_cookies is kept, and each new value gets "; " after it: "a=1; "
    // plus b=2 gives "a=1; b=2; ".
    std::string returned_cookies = options.returned_cookies != nullptr ? *options.returned_cookies : std::string();
    for (const std::string& cookie : response.set_cookies) {
        returned_cookies += cookie;
        returned_cookies += "; ";
    }
    for (const std::string& line : split_text(response.head, kCrLf)) {
        // Every Location line overwrites the target, so the last wins. 10 skips "Location: ".
        if (options.redirect_target != nullptr && starts_with_ignore_case(line, "Location: ")) {
            *options.redirect_target = line.substr(10);
        }
    }
    // With no stored cookies, nothing is merged and *options.cookies stays as it was. Otherwise
    // the merged text also replaces the stored cookies.
    if (options.merge_cookies.value_or(true) && !cookies.empty()) {
        returned_cookies = merge_cookies(cookies, returned_cookies);
        if (options.cookies != nullptr) *options.cookies = cookies;
    }
    if (options.returned_cookies != nullptr) *options.returned_cookies = std::move(returned_cookies);
    if (options.returned_headers != nullptr) *options.returned_headers = response.head;

    // The body is decoded through a view before it is moved out.
    std::string page = decoded_page(response.body);
    if (options.body_bytes != nullptr) *options.body_bytes = std::move(response.body);
    return page;
}

}  // namespace velmora
