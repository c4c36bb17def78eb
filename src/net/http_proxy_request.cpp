/*
 * Sends one request through the shared HTTP client, either directly or through an HTTP or SOCKS 5
 * proxy, and returns the body as received. The address is rebuilt from its host, port and path.
 * Default header lines are filled in unless the caller turns that off, and the caller's cookie
 * text is appended as one Cookie line before http_send runs. Afterwards the answer's Set-Cookie
 * values are joined and, by default, merged into the caller's cookie text, which merge_cookies
 * rewrites in place through the pointer.
 */
#include "net/http_proxy_request.h"

#include "foundation/text.h"
#include "net/http_client.h"
#include "net/http_text.h"
#include "net/url_parts.h"
#include "net/user_agents.h"

namespace velmora {

namespace {

// Without options of its own the platform client waits 60 s to connect and 30 s for each read.
constexpr long kConnectMs = 60000;
constexpr long kIdleMs = 30000;

// An empty text is seeded with the Accept line because each added default is prefixed with CR LF;
// this keeps the result from starting with a break. Searches are case-insensitive substrings, so a
// caller's "accept: x" suppresses the default.
std::string completed_headers(std::string headers, std::string_view url, HttpMethod method) {
    if (headers.empty()) headers = "Accept: */*";
    add_header_unless_present(headers, "Accept:", "Accept: */*");
    add_header_unless_present(headers, "Referer:", "Referer: " + single_line(url));
    add_header_unless_present(headers, "Accept-Language:", "Accept-Language: zh-cn");
    if (method == HttpMethod::Post) {
        add_header_unless_present(headers, "Content-Type:",
                                  "Content-Type: application/x-www-form-urlencoded");
    }
    return headers;
}

}  // namespace

std::string http_proxy_request(std::string_view url, const ProxyRequestOptions& options) {
    std::string headers = options.extra_headers.value_or("");
    if (options.normalize_names.value_or(true)) headers = normalize_header_names(headers);
    const HttpMethod method = normalized_method(options.method.value_or(HttpMethod::Get));
    const bool secure = starts_with_ignore_case(url, "https://");

    const int port = url_port(url);
    const bool usual_port = port == (secure ? 443 : 80);
    HttpRequest request{.url = std::string(secure ? "https://" : "http://") + url_host(url) +
                               (usual_port ? std::string() : ":" + std::to_string(port)) + url_path(url),
                        .method = method};
    // The agent line of the extra headers goes out as it stands; otherwise the client's own agent serves.
    if (!contains_ignore_case(headers, "User-Agent:")) request.user_agent = std::string(kBrowserUserAgent);

    const std::string proxy = options.proxy.value_or("");
    if (!proxy.empty()) {
        // SOCKS 5 with names resolved by the proxy, so the address's host never goes to the local resolver.
        request.proxy_url = (options.socks.value_or(false) ? "socks5h://" : "http://") + proxy;
    }
    request.follow_redirects = !options.no_redirects.value_or(false);
    request.limits = limits_for(kConnectMs, kIdleMs);
    if (options.max_body_bytes) request.limits.max_body_bytes = *options.max_body_bytes;

    if (options.complete_headers.value_or(true)) headers = completed_headers(std::move(headers), url, method);
    // single_line strips CR, LF and NUL, so the cookie text can add only this one line. "Cookie: "
    // is prefixed unless the text already holds it; this check is case-sensitive.
    if (options.cookies != nullptr && !options.cookies->empty()) {
        headers += kCrLf;
        if (options.cookies->find("Cookie:") == std::string::npos) headers += "Cookie: ";
        headers += single_line(*options.cookies);
    }
    request.header_lines = split_text(headers, kCrLf);
    // GET never carries a body. For other methods, body_bytes wins over body_text when it is not
    // empty.
    if (method != HttpMethod::Get) {
        request.body = !options.body_bytes.value_or("").empty() ? *options.body_bytes : options.body_text.value_or("");
    }

    HttpResponse response = http_send(request);
    if (options.error != nullptr) *options.error = response.error;
    // Without a client the call returns at once, so the cookie and header outputs keep their old
    // contents.
    if (response.error == HttpError::no_client) return {};

    std::string returned_cookies = join_items(response.set_cookies, "; ");
    // merge_cookies writes the merged text back into *options.cookies as well as returning it.
    if (options.merge_cookies.value_or(true) && options.cookies != nullptr) {
        returned_cookies = merge_cookies(*options.cookies, returned_cookies);
    }
    if (options.returned_headers != nullptr) *options.returned_headers = response.head;
    if (options.returned_cookies != nullptr) *options.returned_cookies = std::move(returned_cookies);
    return std::move(response.body);
}

}  // namespace velmora
