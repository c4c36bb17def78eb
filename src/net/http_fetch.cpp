#include "net/http_fetch.h"

#include <algorithm>

#include "foundation/text.h"
#include "net/curl_easy.h"
#include "net/http_text.h"
#include "net/user_agents.h"

namespace velmora {

namespace {

// Without SetTimeouts the platform client waits 60 s to connect and 30 s for each read.
constexpr TransferLimits kClientOwnLimits{60000, 30000, 0};

TransferLimits fetch_limits(std::optional<int> timeout) {
    const long long seconds = timeout.value_or(15);
    if (seconds == -1) return kClientOwnLimits;
    const long ms = seconds >= 1 ? static_cast<long>(std::min(seconds, 86400LL) * 1000) : 15000L;
    return {ms, ms, 0};
}

std::string http_proxy_url(const std::string& proxy) {
    return starts_with_ignore_case(proxy, "http://") ? proxy : "http://" + proxy;
}

std::string completed_headers(std::string headers, std::string_view url, int method) {
    add_header_unless_present(headers, "Accept:", "Accept: */*");
    add_header_unless_present(headers, "Referer:", "Referer: " + single_line(url));
    add_header_unless_present(headers, "Accept-Language:", "Accept-Language: zh-cn");
    add_header_unless_present(headers, "User-Agent:", "User-Agent: " + std::string(kFetchUserAgent));
    if (method == 1) {
        add_header_unless_present(headers, "Content-Type:",
                                  "Content-Type: application/x-www-form-urlencoded");
    }
    return headers;
}

std::string without_cookie_prefix(std::string_view text) {
    static constexpr std::string_view kPrefix = "Cookie:";
    std::string out;
    std::size_t from = 0;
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
    const int method = normalized_method(options.method.value_or(0));
    CurlEasy easy;
    if (!easy) return {};
    CURL* handle = easy.get();
    const std::string url_text(url);
    curl_easy_setopt(handle, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);

    const std::string proxy = options.proxy.value_or("");
    set_proxy(handle, proxy.empty() ? std::string() : http_proxy_url(proxy));
    set_redirects(handle, !options.no_redirects.value_or(false));

    std::string headers = options.extra_headers.value_or("");
    if (options.complete_headers.value_or(true)) headers = completed_headers(std::move(headers), url, method);
    if (options.normalize_names.value_or(true)) headers = normalize_header_names(headers);

    const std::string proxy_user = options.proxy_user.value_or("");
    const std::string proxy_password = options.proxy_password.value_or("");
    if (!proxy.empty() && !proxy_user.empty()) {
        if (options.credential_target.value_or(1) == 1) {
            // Basic credentials go to the proxy only, never on to the server behind it.
            curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, proxy_user.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, proxy_password.c_str());
            curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        } else {
            curl_easy_setopt(handle, CURLOPT_USERNAME, proxy_user.c_str());
            curl_easy_setopt(handle, CURLOPT_PASSWORD, proxy_password.c_str());
            curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
        }
    }

    CurlHeaderList list;
    if (options.cookies != nullptr) {
        std::string& cookies = *options.cookies;
        if (!cookies.empty() && contains_ignore_case(cookies, "Cookie:")) cookies = without_cookie_prefix(cookies);
        list.add("Cookie", cookies);  // also when empty: the header then goes out without a value
    }
    for (const std::string& line : split_text(headers, kCrLf)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = trim_blanks(std::string_view(line).substr(0, colon));
        const std::string value = trim_blanks(std::string_view(line).substr(colon + 1));
        // The connection is managed per request; asking to keep it alive means nothing here.
        if (name == "Connection" && value == "keep-alive") continue;
        list.add(name, value);
    }
    list.suppress_curl_defaults();

    const std::string body = !options.body_bytes.value_or("").empty() ? *options.body_bytes
                                                                       : options.body_text.value_or("");
    set_method_and_body(handle, method, body);

    TransferResult result = run_transfer(easy, list, fetch_limits(options.timeout));
    if (!result.ok()) {
        if (options.returned_headers != nullptr) options.returned_headers->clear();
        if (options.returned_cookies != nullptr) options.returned_cookies->clear();
        if (options.status_code != nullptr) *options.status_code = 0;
        return {};
    }

    std::string returned_cookies = join_items(set_cookie_values(result.head), "; ");
    if (options.merge_cookies.value_or(true) && options.cookies != nullptr) {
        returned_cookies = merge_cookies(*options.cookies, returned_cookies);
    }
    if (options.returned_headers != nullptr) *options.returned_headers = header_lines_of(result.head);
    if (options.returned_cookies != nullptr) *options.returned_cookies = std::move(returned_cookies);
    if (options.status_code != nullptr) *options.status_code = static_cast<int>(result.status);
    return std::move(result.body);
}

std::string http_read(std::string_view url) {
    if (url.empty()) return {};
    CurlEasy easy;
    if (!easy) return {};
    CURL* handle = easy.get();
    const std::string url_text(url);
    curl_easy_setopt(handle, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, std::string(kReadUserAgent).c_str());
    set_proxy(handle, {});
    set_redirects(handle, true);
    CurlHeaderList list;
    list.add("Accept", "*/*");
    TransferResult result = run_transfer(easy, list, kClientOwnLimits);
    if (!result.ok()) return {};
    return std::move(result.body);
}

}  // namespace velmora
