#pragma once
// libcurl plumbing of the HTTP clients: one easy handle per request, nothing kept between requests.
#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Owns one easy handle. Makes sure libcurl's global setup ran once, thread-safely, before the first handle.
class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;
    CurlEasy(CurlEasy&& other) noexcept;
    CurlEasy& operator=(CurlEasy&& other) noexcept;

    CURL* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    CURL* handle_ = nullptr;
};

// The request's own header lines, in the order they are added. CR, LF and NUL are taken out of every line,
// so no value can ever start a second header line.
class CurlHeaderList {
public:
    CurlHeaderList() = default;
    ~CurlHeaderList();
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;

    // A line "Name: value" sent as written; a line without a value is sent as an empty header.
    // Lines without a name are skipped.
    void add_line(std::string_view line);
    void add(std::string_view name, std::string_view value);
    bool has(std::string_view name) const;  // without regard to case
    // Every non-empty line of a header text (lines joined by CR LF), through add_line.
    void add_lines(std::string_view headers);
    // Keeps curl from adding a header of its own under this name when the request has none.
    void suppress_unless_present(std::string_view name);
    // The clients send no Accept, Content-Type or Expect of curl's own: only those the request names.
    void suppress_curl_defaults();
    curl_slist* get() const { return list_; }

private:
    void append(const std::string& line);

    curl_slist* list_ = nullptr;
    std::vector<std::string> names_;
};

struct TransferLimits {
    long connect_ms = 15000;  // name resolution and connection (proxy tunnel and TLS included)
    long idle_ms = 15000;     // longest stretch without a byte moving once connected
    long total_ms = 0;        // whole transfer; 0 for no limit
};

struct TransferResult {
    CURLcode code = CURLE_OK;
    bool request_sent = false;    // a connection was made and the request went out on it
    bool head_complete = false;   // the last answer's header block arrived in full
    long status = 0;
    std::string head;             // the last answer's status line and header lines, each ending in CR LF
    std::string body;

    bool ok() const { return code == CURLE_OK; }
};

// Method number (0..7) and body: HEAD asks for no body; POST always carries one (perhaps empty); any other
// method carries the body only when it is not empty.
void set_method_and_body(CURL* handle, int method, std::string_view body);
// "" connects directly: proxies named by the environment are never used.
void set_proxy(CURL* handle, const std::string& proxy_url);
void set_redirects(CURL* handle, bool follow);
// Runs the prepared request with the common rules: http and https only (redirects too), certificates
// checked as libcurl does by default, no signals, the given limits.
TransferResult run_transfer(const CurlEasy& easy, const CurlHeaderList& headers, const TransferLimits& limits);

// The header lines of a response head without its status line, each ending in CR LF.
std::string header_lines_of(std::string_view head);
// The value of the first header of that name (without regard to case), trimmed; empty when absent.
std::string header_value_of(std::string_view head, std::string_view name);

}  // namespace velmora
