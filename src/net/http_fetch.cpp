/*
 * Builds an HttpRequest from the service's request options and hands it to http_send. It then
 * copies the answer's status, header lines and cookies into the caller's out pointers and returns
 * the body. fetch_limits turns the timeout option into limits, and completed_headers adds the
 * default headers the caller left out. without_cookie_prefix strips Cookie: labels from the
 * caller's cookie string, which is edited in place. http_read sends a fixed plain GET under the
 * platform client's own limits.
 */
#include "net/http_fetch.h"

#include <algorithm>

#include "foundation/text.h"
#include "net/http_client.h"
#include "net/http_text.h"
#include "net/user_agents.h"

namespace velmora {

namespace {

// Without SetTimeouts the platform client waits 60 s to connect and 30 s for each read.
const HttpLimits kClientOwnLimits = limits_for(60000, 30000);

// Examples: absent gives 15000 ms for connect and idle and 60000 in total; 100 gives 100000 each
// and 120000 in total; 0 or -5 fall back to 15000; -1 keeps 60000/30000 with 120000 in total.
// Seconds are capped at one day before scaling.
HttpLimits fetch_limits(std::optional<int> timeout, std::optional<std::size_t> max_body_bytes) {
    const long long seconds = timeout.value_or(15);
    HttpLimits limits = kClientOwnLimits;
    if (seconds != -1) {
        const long ms = seconds >= 1 ? static_cast<long>(std::min(seconds, 86400LL) * 1000) : 15000L;
        limits = limits_for(ms, ms);
    }
    if (max_body_bytes) limits.max_body_bytes = *max_body_bytes;
    return limits;
}

std::string http_proxy_url(const std::string& proxy) {
    return starts_with_ignore_case(proxy, "http://") ? proxy : "http://" + proxy;
}

std::string completed_headers(std::string headers, std::string_view url, HttpMethod method) {
    add_header_unless_present(headers, "Accept:", "Accept: */*");
    add_header_unless_present(headers, "Referer:", "Referer: " + single_line(url));
    add_header_unless_present(headers, "Accept-Language:", "Accept-Language: zh-cn");
    add_header_unless_present(headers, "User-Agent:", "User-Agent: " + std::string(kBrowserUserAgent));
    // Only POST gets a default Content-Type.
    if (method == HttpMethod::Post) {
        add_header_unless_present(headers, "Content-Type:",
                                  "Content-Type: application/x-www-form-urlencoded");
    }
    return headers;
}

std::string without_cookie_prefix(std::string_view text) {
    static constexpr std::string_view kPrefix = "Cookie:";
    std::string out;
    std::size_t from = 0;
    // Each match is cut out and the search resumes after it. Example: "Cookie: a=1; cookie:b=2"
    // becomes " a=1; b=2".
    for (auto at = find_ignore_case(text, kPrefix); at != std::string_view::npos;
         at = find_ignore_case(text, kPrefix, from)) {
        out.append(text.substr(from, at - from));
        from = at + kPrefix.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::string http_fetch(std::string_view url, const FetchOptions& options) {
    // The request keeps the normalized method, which completed_headers reads to decide on
    // Content-Type.
    HttpRequest request{.url = std::string(url), .method = normalized_method(options.method.value_or(HttpMethod::Get))};
    const std::string proxy = options.proxy.value_or("");
    if (!proxy.empty()) request.proxy_url = http_proxy_url(proxy);
    request.follow_redirects = !options.no_redirects.value_or(false);
    request.limits = fetch_limits(options.timeout, options.max_body_bytes);

    std::string headers = options.extra_headers.value_or("");
    if (options.complete_headers.value_or(true)) headers = completed_headers(std::move(headers), url, request.method);
    if (options.normalize_names.value_or(true)) headers = normalize_header_names(headers);

    const std::string proxy_user = options.proxy_user.value_or("");
    // Credentials apply only when both a proxy and a proxy user are given. Any target other than 1
    // sends them to the server and lets curl pick the scheme.
    if (!proxy.empty() && !proxy_user.empty()) {
        HttpCredentials credentials{.user = proxy_user, .password = options.proxy_password.value_or("")};
        // Basic credentials go to the proxy only, never on to the server behind it.
        if (options.credential_target.value_or(1) == 1) {
            request.proxy_credentials = std::move(credentials);
        } else {
            credentials.scheme = HttpAuthScheme::any;
            request.server_credentials = std::move(credentials);
        }
    }

    if (options.cookies != nullptr) {
        std::string& cookies = *options.cookies;
        // The caller's string itself is rewritten without the labels. Its trimmed rest goes out as
        // one header, placed before all others.
        if (!cookies.empty() && contains_ignore_case(cookies, "Cookie:")) cookies = without_cookie_prefix(cookies);
        // Also when empty: the header then goes out without a value.
        request.header_lines.push_back("Cookie: " + trim_blanks(cookies));
    }
    for (const std::string& line : split_text(headers, kCrLf)) {
        // Names and values are trimmed and rejoined with one space, and entries without a colon
        // are dropped. The keep-alive test below therefore matches only that exact case.
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = trim_blanks(std::string_view(line).substr(0, colon));
        const std::string value = trim_blanks(std::string_view(line).substr(colon + 1));
        // The connection is managed per request; asking to keep it alive means nothing here.
        if (name == "Connection" && value == "keep-alive") continue;
        request.header_lines.push_back(name + ": " + value);
    }

    // A non-empty body_bytes wins; otherwise body_text is sent, or an empty body when neither is
    // set.
    request.body = !options.body_bytes.value_or("").empty() ? *options.body_bytes : options.body_text.value_or("");

    HttpResponse response = http_send(request);
    if (options.error != nullptr) *options.error = response.error;
    // With no handle, the out pointers other than error stay as they were.
    if (response.error == HttpError::no_client) return {};
    // Any other failure clears the returned headers and cookies and zeroes the status, so values
    // from an earlier call do not survive.
    if (!response) {
        if (options.returned_headers != nullptr) options.returned_headers->clear();
        if (options.returned_cookies != nullptr) options.returned_cookies->clear();
        if (options.status_code != nullptr) *options.status_code = 0;
        return {};
    }

    // Set-Cookie values are joined with "; ", then merged with the cookies sent when merging is on
    // and cookies were given.
    std::string returned_cookies = join_items(response.set_cookies, "; ");
    if (options.merge_cookies.value_or(true) && options.cookies != nullptr) {
        returned_cookies = merge_cookies(*options.cookies, returned_cookies);
    }
    if (options.returned_headers != nullptr) *options.returned_headers = response.header_lines();
    if (options.returned_cookies != nullptr) *options.returned_cookies = std::move(returned_cookies);
    if (options.status_code != nullptr) *options.status_code = static_cast<int>(response.status);
    return std::move(response.body);
}

std::string http_read(std::string_view url) {
    // An empty URL returns at once, without a transfer.
    if (url.empty()) return {};
    HttpResponse response = http_send({.url = std::string(url),
                                       .header_lines = {"Accept: */*"},
                                       .user_agent = std::string(kBrowserUserAgent),
                                       .version = HttpVersion::http_1_0,
                                       .limits = kClientOwnLimits});
    if (!response) return {};
    return std::move(response.body);
}

}  // namespace velmora
