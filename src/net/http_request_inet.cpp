/*
 * Sends one request through a libcurl easy handle set up here, either directly or through an HTTP
 * or SOCKS 5 proxy, and returns the raw body. The address is rebuilt from its host, port and path,
 * and HTTP/1.1 is forced. Default header lines and the caller's cookie line are joined into a curl
 * header list. A body goes with every method but 0. After run_transfer, Set-Cookie values are read
 * out of the received head and, by default, merged into the caller's cookie text in place.
 */
#include "net/http_request_inet.h"

#include "net/curl_easy.h"
#include "net/http_text.h"
#include "net/url_parts.h"
#include "net/user_agents.h"

namespace velmora {

namespace {

// Without options of its own the platform client waits 60 s to connect and 30 s for each read.
constexpr TransferLimits kLimits{60000, 30000, 0};

std::string completed_headers(std::string headers, std::string_view url, int method) {
    if (headers.empty()) headers = "Accept: */*";
    add_header_unless_present(headers, "Accept:", "Accept: */*");
    add_header_unless_present(headers, "Referer:", "Referer: " + single_line(url));
    add_header_unless_present(headers, "Accept-Language:", "Accept-Language: zh-cn");
    // Only method 1 gets the form Content-Type default.
    if (method == 1) {
        add_header_unless_present(headers, "Content-Type:",
                                  "Content-Type: application/x-www-form-urlencoded");
    }
    return headers;
}

}  // namespace

std::string http_request_inet(std::string_view url, const InetRequestOptions& options) {
    std::string headers = options.extra_headers.value_or("");
    if (options.normalize_names.value_or(true)) headers = normalize_header_names(headers);
    const int method = normalized_method(options.method.value_or(0));
    const bool secure = starts_with_ignore_case(url, "https://");

    // This is checked before the defaults are added. completed_headers never adds an agent line,
    // so the order does not change the answer.
    const bool agent_in_headers = contains_ignore_case(headers, "User-Agent:");

    CurlEasy easy;
    // If no easy handle can be made, the call returns empty before any output is written.
    if (!easy) return {};
    CURL* handle = easy.get();
    const int port = url_port(url);
    const bool usual_port = port == (secure ? 443 : 80);
    const std::string address = std::string(secure ? "https://" : "http://") + url_host(url) +
                                (usual_port ? std::string() : ":" + std::to_string(port)) + url_path(url);
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // The agent line of the extra headers goes out as it stands; otherwise the client's own agent serves.
    if (!agent_in_headers) curl_easy_setopt(handle, CURLOPT_USERAGENT, std::string(kFetchUserAgent).c_str());

    const std::string proxy = options.proxy.value_or("");
    if (proxy.empty()) {
        set_proxy(handle, {});
    } else {
        // SOCKS 5 with names resolved by the proxy, so the address's host never goes to the local resolver.
        set_proxy(handle, (options.socks.value_or(false) ? "socks5h://" : "http://") + proxy);
    }
    set_redirects(handle, !options.no_redirects.value_or(false));

    if (options.complete_headers.value_or(true)) headers = completed_headers(std::move(headers), url, method);
    // Cookie text is stripped of CR, LF and NUL so it adds one line. "Cookie: " is prefixed only
    // if the text lacks it, compared case-sensitively.
    if (options.cookies != nullptr && !options.cookies->empty()) {
        headers += kCrLf;
        if (options.cookies->find("Cookie:") == std::string::npos) headers += "Cookie: ";
        headers += single_line(*options.cookies);
    }

    CurlHeaderList list;
    list.add_lines(headers);
    list.suppress_curl_defaults();

    std::string body;
    if (method != 0) {
        body = !options.body_bytes.value_or("").empty() ? *options.body_bytes : options.body_text.value_or("");
    }
    // Method 0 is handed an empty body, so body_bytes and body_text are ignored for it.
    set_method_and_body(handle, method, body);

    // The transfer's outcome is not inspected here. Cookies, head and body are taken from the
    // result as they stand, so an interrupted transfer yields whatever arrived.
    TransferResult result = run_transfer(easy, list, kLimits);

    // Each Set-Cookie line yields only its name=value part before the first ';', e.g. "sid=9;
    // Path=/" gives "sid=9". The values are then joined with "; ".
    std::string returned_cookies = join_items(set_cookie_values(result.head), "; ");
    if (options.merge_cookies.value_or(true) && options.cookies != nullptr) {
        // merge_cookies also rewrites *options.cookies with the merged text.
        returned_cookies = merge_cookies(*options.cookies, returned_cookies);
    }
    if (options.returned_headers != nullptr) *options.returned_headers = result.head;
    if (options.returned_cookies != nullptr) *options.returned_cookies = std::move(returned_cookies);
    return std::move(result.body);
}

}  // namespace velmora
