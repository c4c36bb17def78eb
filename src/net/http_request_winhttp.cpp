/*
 * Sends one HTTP/1.1 request through a libcurl easy handle once the address passes as an absolute
 * http or https URL. It returns the page decoded by the character set its <meta> tag names. Any
 * failure before an answer head arrives returns empty and puts a kMessage text into the status
 * text through the fail lambda. A read that fails after the head keeps the partial body and
 * reports kMessageReadFailed. Header text is built in a fixed order (defaults, name normalization,
 * keep-alive removal, cookie line); new cookies are appended to the caller's text and, by default,
 * merged with the stored cookies.
 */
#include "net/http_request_winhttp.h"

#include <algorithm>

#include "foundation/regex.h"
#include "foundation/text.h"
#include "net/charset.h"
#include "net/curl_easy.h"
#include "net/http_text.h"
#include "net/user_agents.h"

namespace velmora {

namespace {

// Owns one CURLU parse handle and frees it on destruction. Copying is deleted so two owners never
// free the same handle. The handle is null if curl_url fails, and callers check for that.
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
    // A missing part or a failed lookup gives an empty string. A part that libcurl returns is
    // copied and then released with curl_free.
    if (curl_url_get(url.get(), which, &part, 0) != CURLUE_OK || part == nullptr) return {};
    std::string out(part);
    curl_free(part);
    return out;
}

// Only absolute http and https addresses with a host can be requested.
bool url_splits(const std::string& url) {
    CurlUrl parsed;
    // Parsing uses no flags, so the text must carry its own scheme. The check then admits only
    // http or https with a non-empty host.
    if (parsed.get() == nullptr || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    const std::string scheme = url_part(parsed, CURLUPART_SCHEME);
    return (scheme == "http" || scheme == "https") && !url_part(parsed, CURLUPART_HOST).empty();
}

// Every line, the caller's and each default, ends in CR LF. Most searches include the blank after
// the colon, so "User-Agent:x" does not count as present and the default agent is added too;
// Content-Type is searched without the blank. A default whose line is empty is skipped, which is
// the Content-Type for any method but 1.
std::string completed_headers(std::string_view extra, int method) {
    std::string headers(extra);
    if (!headers.empty()) headers += kCrLf;
    struct Default {
        std::string_view search;
        std::string line;
    };
    const Default defaults[] = {
        {"User-Agent: ", "User-Agent: " + std::string(kSessionUserAgent)},
        {"Accept: ", "Accept: text/html, application/xhtml+xml, */*"},
        {"Accept-Encoding: ", "Accept-Encoding: identity"},
        {"Accept-Language: ", "Accept-Language: zh-cn"},
        {"Content-Type:", method == 1 ? "Content-Type: application/x-www-form-urlencoded" : std::string()},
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
    // Only the first line starting with "Connection" (case-sensitive) decides. If its value is
    // exactly keep-alive, every "Connection: keep-alive" line ending in CR LF is removed, so
    // "Connection: keep-alive\r\nAccept: x\r\n" becomes "Accept: x\r\n". Any other first value
    // leaves all lines in place.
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
        // The next search starts at the same offset, so back-to-back copies are all removed.
        headers.erase(at, kLine.size());
    }
    return headers;
}

std::string status_of(std::string_view head) {
    // Skips the nine characters "HTTP/1.1 " of the status line, so "HTTP/1.1 200 OK" gives "200
    // OK". A line of nine characters or fewer gives empty.
    const std::string_view line = head.substr(0, head.find(kCrLf));
    return line.size() > 9 ? std::string(line.substr(9)) : std::string();
}

// A page that names its character set in a <meta> tag is decoded from it; any other page is read as UTF-8.
std::string decoded_page(std::string_view body) {
    Regex regex;
    std::string charset;
    // Only the first 1024 bytes are searched. The optional non-word character takes a quote, so
    // <meta charset="iso-8859-1"> yields iso-8859-1. A charset that decode_charset cannot handle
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

std::string http_request_winhttp(std::string_view url, const WinHttpRequestOptions& options) {
    const auto fail = [&options](std::string_view message) {
        if (options.status_text != nullptr) *options.status_text = message;
        return std::string();
    };
    const int method = normalized_method(options.method.value_or(0));
    const std::string url_text(url);
    // A bad URL is reported before any handle exists. A valid one is then sent as given, not
    // rebuilt.
    if (!url_splits(url_text)) return fail(kMessageBadUrl);

    CurlEasy easy;
    if (!easy) return fail(kMessageNoSession);
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);

    const long long seconds = options.timeout.value_or(0);
    // A value of 1 or more seconds is capped at 86400 and used for both the connect and idle
    // limits: 5 gives 5000 ms, 100000 gives 86400000 ms. An absent, 0 or negative value gives
    // 30000 ms.
    const long ms = seconds >= 1 ? static_cast<long>(std::min(seconds, 86400LL) * 1000) : 30000L;
    const TransferLimits limits{ms, ms, 0};

    const std::string proxy = options.proxy.value_or("");
    set_proxy(handle, proxy.empty() ? std::string() : "http://" + proxy);

    const std::string server_user = options.server_user.value_or("");
    const std::string server_password = options.server_password.value_or("");
    // Basic authentication is set only when both user and password are non-empty; either one alone
    // is ignored. The proxy pair below follows the same rule.
    if (!server_user.empty() && !server_password.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, server_user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, server_password.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    const std::string proxy_user = options.proxy_user.value_or("");
    const std::string proxy_password = options.proxy_password.value_or("");
    if (!proxy_user.empty() && !proxy_password.empty()) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy_user.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy_password.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    set_redirects(handle, !options.no_redirects.value_or(false));

    std::string headers = options.extra_headers.value_or("");
    if (options.complete_headers.value_or(true)) headers = completed_headers(headers, method);
    // Normalizing after the defaults drops every line without a colon and joins the rest without a
    // trailing CR LF.
    if (options.normalize_names.value_or(true)) headers = normalize_header_names(headers);
    headers = without_keep_alive(std::move(headers));

    std::string cookies = options.cookies != nullptr ? *options.cookies : std::string();
    // A "Cookie:" anywhere in the headers, in any case, wins, and then the stored cookie text is
    // not sent.
    if (!contains_ignore_case(headers, "Cookie:") && !cookies.empty()) {
        headers += kCrLf;
        if (!contains_ignore_case(cookies, "Cookie:")) headers += "Cookie: ";
        headers += single_line(cookies);
        headers += kCrLf;
    }

    CurlHeaderList list;
    list.add_lines(headers);
    list.suppress_curl_defaults();

    // The body is handed over with every method, GET included. Non-empty upload_bytes win over
    // body_text.
    const std::string body = !options.upload_bytes.value_or("").empty() ? *options.upload_bytes
                                                                         : options.body_text.value_or("");
    set_method_and_body(handle, method, body);

    TransferResult result = run_transfer(easy, list, limits);
    bool read_failed = false;
    if (!result.ok()) {
        // A failure before the request went out, or a send error, gives the send message. A sent
        // request without a complete head gives the no-answer message. Only a failure after the
        // head counts as a failed read.
        if (!result.request_sent || result.code == CURLE_SEND_ERROR) return fail(kMessageSendFailed);
        if (!result.head_complete) return fail(kMessageNoAnswer);
        read_failed = true;
    }

    // A failed read is not reported as the answer's status: the message stays.
    if (options.status_text != nullptr) *options.status_text = read_failed ? kMessageReadFailed : status_of(result.head);
    // The caller's earlier text is kept and each new value is appended with "; ". For example,
    // "a=1; " plus a Set-Cookie of b=2 gives "a=1; b=2; ".
    std::string returned_cookies = options.returned_cookies != nullptr ? *options.returned_cookies : std::string();
    for (const std::string& cookie : set_cookie_values(result.head)) {
        returned_cookies += cookie;
        returned_cookies += "; ";
    }
    for (const std::string& line : split_text(result.head, kCrLf)) {
        // Each Location line overwrites the target, so the last one in the head wins. 10 is the
        // length of "Location: ".
        if (options.redirect_target != nullptr && starts_with_ignore_case(line, "Location: ")) {
            *options.redirect_target = line.substr(10);
        }
    }
    // Merging needs stored cookies. With none, the appended text is returned as it is and
    // *options.cookies is left alone. Otherwise merge_cookies rewrites the local copy, which is
    // then written back.
    if (options.merge_cookies.value_or(true) && !cookies.empty()) {
        returned_cookies = merge_cookies(cookies, returned_cookies);
        if (options.cookies != nullptr) *options.cookies = cookies;
    }
    if (options.returned_cookies != nullptr) *options.returned_cookies = std::move(returned_cookies);
    if (options.returned_headers != nullptr) *options.returned_headers = result.head;

    // decoded_page reads result.body through a view, so the bytes may be moved out only
    // afterwards.
    std::string page = decoded_page(result.body);
    if (options.body_bytes != nullptr) *options.body_bytes = std::move(result.body);
    return page;
}

}  // namespace velmora
