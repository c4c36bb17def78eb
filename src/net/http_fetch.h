#pragma once
// The request through which the program talks to the video service, and the plain read of pages and pictures.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace velmora {

struct FetchOptions {
    std::optional<HttpMethod> method{};        // default GET
    std::optional<std::string> body_text{};
    std::string* cookies = nullptr;          // in and out; absent: no Cookie header and nothing merged
    std::string* returned_cookies = nullptr; // out
    std::optional<std::string> extra_headers{};  // header lines joined by CR LF
    std::string* returned_headers = nullptr; // out: the answer's header lines, each ending in CR LF
    int* status_code = nullptr;              // out
    HttpError* error = nullptr;              // out: none unless the transfer failed
    std::optional<bool> no_redirects{};        // default false: redirects are followed
    std::optional<std::string> body_bytes{};   // sent instead of the body text when not empty
    std::optional<std::string> proxy{};        // "host:port" of an HTTP proxy
    std::optional<int> timeout{};              // seconds; absent or below 1: 15; -1: the client's own limits
                                             // (60 s to connect, 30 s idle). The whole call gets four times
                                             // the idle limit, at most 2 minutes (limits_for).
    std::optional<std::string> proxy_user{};
    std::optional<std::string> proxy_password{};
    std::optional<int> credential_target{};    // 0 the server, 1 the proxy (default)
    std::optional<bool> merge_cookies{};       // default true
    std::optional<bool> complete_headers{};    // default true
    std::optional<bool> normalize_names{};     // default true
    std::optional<std::size_t> max_body_bytes{};  // default kDefaultMaxBodyBytes (64 MiB); a longer body fails
};

// One request, complete in itself; returns the answer's body, empty when nothing was received or the transfer
// failed (a body over the cap included). Error statuses are not special: their body is returned like any other.
std::string http_fetch(std::string_view url, const FetchOptions& options = {});

// A plain GET (HTTP/1.0, no cookies, none of http_fetch's header defaults); the body, or empty bytes when any
// step fails. 60 s to connect, 30 s idle, 2 minutes in all, 64 MiB of body at most.
std::string http_read(std::string_view url);

}  // namespace velmora
