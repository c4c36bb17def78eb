#pragma once
// libcurl plumbing shared by the HTTP client (http_client.h) and the file transfer: handles, header lists, proxy
// and redirect settings.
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

// "" connects directly: proxies named by the environment are never used.
void set_proxy(CURL* handle, const std::string& proxy_url);
void set_redirects(CURL* handle, bool follow);

}  // namespace velmora
