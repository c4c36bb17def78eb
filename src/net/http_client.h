#pragma once
// The one HTTP client under every request of the program that reads a whole answer into memory: one request in,
// one response with its status, head, cookies, body and an error value out. The clients with the service's header,
// cookie and error rules (http_fetch, http_read, http_session_request, http_proxy_request, remote_size) are thin
// layers over it; only the streaming download to a file has a transfer of its own.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Nothing the program reads whole comes near this (API answers, pages, covers, danmaku documents); a server
// that sends more is broken or hostile, and must not make the process grow with it.
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{64} << 20;

// Every call ends within total_ms whatever the server does; idle_ms alone would let an answer trickled at a
// byte now and then hold a call for ever.
struct HttpLimits {
    long connect_ms = 15000;  // name resolution and connection (proxy tunnel and TLS included)
    long idle_ms = 15000;     // longest stretch without a byte moving once the request went out
    long total_ms = 60000;    // the whole call; 0 or less takes limits_for(connect_ms, idle_ms)'s total
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;  // 0 takes the default too
};

// The limits a client with these connect and idle limits gets: the total is four times the idle limit, at most
// two minutes, but never below the idle limit itself (a caller asking for a long wait gets at least one).
HttpLimits limits_for(long connect_ms, long idle_ms);

enum class HttpMethod { Get, Post, Head, Put, Options, Delete, Trace, Connect };

enum class HttpVersion { http_1_0, http_1_1 };

enum class HttpAuthScheme {
    basic,  // sent with the first request, as the clients of this program always did
    any,    // whichever scheme the server asks for
};

struct HttpCredentials {
    std::string user{};
    std::string password{};
    HttpAuthScheme scheme = HttpAuthScheme::basic;  // the proxy is always asked with Basic
};

struct HttpRequest {
    std::string url{};                      // http or https only, redirects too
    HttpMethod method = HttpMethod::Get;    // a value outside the named ones goes out as GET
    std::vector<std::string> header_lines{};  // "Name: value", sent in this order as written; CR, LF and NUL are
                                            // taken out, a line without a name is skipped, one without a value
                                            // goes out empty. No Accept, Content-Type or Expect is added.
    std::string body{};                     // POST always carries one (perhaps empty); HEAD none; any other
                                            // method only when it is not empty
    std::optional<std::string> user_agent{};  // sent by the transport unless a header line names one
    std::string proxy_url{};                // "http://host:port", "socks5h://host:port"; empty: direct, never
                                            // a proxy named by the environment
    std::optional<HttpCredentials> proxy_credentials{};
    std::optional<HttpCredentials> server_credentials{};
    bool follow_redirects = true;           // at most 10
    HttpVersion version = HttpVersion::http_1_1;
    HttpLimits limits{};
};

enum class HttpError {
    none,
    no_client,      // no transfer could be set up: nothing was sent
    no_connection,  // refused, or the host (or the proxy) could not be resolved
    timed_out,      // connect, idle or total limit
    cut_off,        // the connection closed or broke before the whole answer arrived
    certificate,    // the server's certificate was refused
    too_large,      // the body passed max_body_bytes
    other,
};

struct HttpResponse {
    HttpError error = HttpError::none;
    bool request_sent = false;   // a connection stood and the request went out on it without a send error
    bool head_complete = false;  // the last answer's header block arrived in full
    long status = 0;             // of the last answer; 0 when none came
    std::string head{};          // the last answer's status line and header lines, each ending in CR LF, and
                                 // the empty line that ends the head
    std::vector<std::string> set_cookies{};  // "name=value" of every Set-Cookie line of the head, in order
    std::string body{};          // as received so far; always empty after too_large, so memory never holds
                                 // more than max_body_bytes of it

    explicit operator bool() const { return error == HttpError::none; }
    // The head without its status line and without the closing empty line, each line ending in CR LF.
    std::string header_lines() const;
    // The value of the first header of that name (without regard to case), trimmed; empty when absent.
    std::string header(std::string_view name) const;
};

// Synchronous; one connection per call, nothing kept between calls. Certificates are checked as libcurl does by
// default. Error statuses are answers like any other: their error is none.
HttpResponse http_send(const HttpRequest& request);

std::string_view error_name(HttpError error);

}  // namespace velmora
