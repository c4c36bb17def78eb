#include "net/remote_size.h"

#include <sys/stat.h>

#include <charconv>
#include <vector>

#include "foundation/text.h"

#include "net/http_client.h"
#include "net/http_text.h"
#include "net/user_agents.h"

namespace velmora {

std::int64_t remote_size(std::string_view url, std::string_view header_text) {
    std::vector<std::string> lines;
    for (std::string line : split_text(header_text, "\n")) {
        if (line.ends_with('\r')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
    }
    // The first line is the agent, named or not.
    if (lines.empty()) lines.push_back(std::string(kBrowserUserAgent));
    if (!starts_with_ignore_case(lines.front(), "User-Agent:")) lines.front() = "User-Agent: " + lines.front();
    // 5 s to resolve and 5 s to connect, 10 s to send, 5 s to receive: never longer than their sum.
    const HttpLimits limits{.connect_ms = 10000, .idle_ms = 5000, .total_ms = 25000};
    const HttpResponse head = http_send({.url = std::string(url), .method = HttpMethod::Head, .header_lines = lines, .limits = limits});
    if (head.error == HttpError::no_client) return -2;
    std::int64_t size = -1;
    if (head && head.status == 200) {
        const std::string length = head.header("Content-Length");
        size = 0;
        std::from_chars(length.data(), length.data() + length.size(), size);
        return size;
    }
    if (!head.request_sent) return -1;
    // Some CDNs refuse HEAD and serve GET: one byte of it names the whole length.
    lines.push_back("Range: bytes=0-0");
    HttpLimits one_byte = limits;
    one_byte.max_body_bytes = 4096;
    const HttpResponse ranged =
        http_send({.url = std::string(url), .header_lines = lines, .limits = one_byte});
    if (ranged.status != 206) return -1;
    const std::string range = ranged.header("Content-Range");
    const std::size_t slash = range.rfind('/');
    if (!starts_with_ignore_case(range, "bytes 0-0/") || slash == std::string::npos) return -1;
    const auto [end, error] = std::from_chars(range.data() + slash + 1, range.data() + range.size(), size);
    return error == std::errc() && end == range.data() + range.size() && size > 0 ? size : -1;
}

std::string local_file_size(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "0";
    return std::to_string(static_cast<std::int64_t>(info.st_size));
}

bool remote_size_matches(std::string_view url, const std::string& path, std::string_view header_text) {
    // A missing or empty file never counts as downloaded, whatever the server says (or leaves unsaid) about size.
    const std::string local = local_file_size(path);
    if (local == "0") return false;
    return std::to_string(remote_size(url, header_text)) == local;
}

}  // namespace velmora
