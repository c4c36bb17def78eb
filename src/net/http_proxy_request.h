#pragma once
// The client that reaches a server directly or through an HTTP or SOCKS proxy, sending the cookie text as a raw
// "Cookie:" line and a body with every method but GET.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace velmora {

struct ProxyRequestOptions {
    std::optional<HttpMethod> method{};         // default GET
    std::optional<std::string> body_text{};
    std::string* cookies = nullptr;           // in and out; absent: no cookies sent and nothing merged
    std::string* returned_cookies = nullptr;  // out
    std::optional<std::string> extra_headers{};
    std::string* returned_headers = nullptr;  // out: status line and header lines, CR LF after each
    std::optional<bool> no_redirects{};         // default false
    std::optional<std::string> body_bytes{};    // sent instead of the body text when not empty
    std::optional<std::string> proxy{};         // "host:port"
    std::optional<bool> merge_cookies{};        // default true
    std::optional<bool> complete_headers{};     // default true
    std::optional<bool> normalize_names{};      // default true
    std::optional<bool> socks{};                // the proxy is a SOCKS proxy; default false
    std::optional<std::size_t> max_body_bytes{};  // default kDefaultMaxBodyBytes (64 MiB)
    HttpError* error = nullptr;                  // out: none unless the transfer failed
};

// The answer's body as received; empty when the request could not be sent. A body cut off while it was read
// (or stopped by the time limits: 60 s to connect, 30 s idle, 2 minutes in all) is returned as far as it came;
// a body over the cap is not returned at all.
std::string http_proxy_request(std::string_view url, const ProxyRequestOptions& options = {});

}  // namespace velmora
