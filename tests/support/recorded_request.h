#pragma once
// One HTTP request exactly as a test server received it, and the parser that cuts a byte stream into them.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct RecordedRequest {
    std::string method;
    std::string target;   // path with query as sent; the absolute address when sent to a proxy
    std::string version;  // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // in the order received; values trimmed
    std::string body;     // chunked bodies are decoded
    std::string head;     // request line and header lines as received, up to the blank line

    std::string path() const;  // the target up to its "?"
    // First value of the named header (name compared without regard to case); empty when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
    std::size_t header_count(std::string_view name) const;
    std::vector<std::string> header_names() const;  // in order, as sent
};

// Feed it the bytes of one connection as they arrive; it hands back every request completed by them.
class RequestParser {
public:
    std::vector<RecordedRequest> feed(std::string_view bytes);

private:
    std::string buffer_;
};

}  // namespace velmora
