#include "net/remote_size.h"

#include <sys/stat.h>

#include <charconv>

#include "net/http_client.h"
#include "net/user_agents.h"

namespace velmora {

std::int64_t remote_size(std::string_view url) {
    // 5 s to resolve and 5 s to connect, 10 s to send, 5 s to receive: never longer than their sum.
    const HttpResponse response = http_send({.url = std::string(url),
                                             .method = 2,
                                             .header_lines = {"User-Agent: " + std::string(kProbeUserAgent),
                                                              "Accept-Language: zh-cn", "Connection: Keep-Alive"},
                                             .limits = {.connect_ms = 10000, .idle_ms = 5000, .total_ms = 25000}});
    if (response.error == HttpError::no_client) return -2;
    if (!response || response.status != 200) return -1;
    const std::string length = response.header("Content-Length");
    std::int64_t size = 0;
    std::from_chars(length.data(), length.data() + length.size(), size);
    return size;
}

std::string local_file_size(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return "0";
    return std::to_string(static_cast<std::int64_t>(info.st_size));
}

bool remote_size_matches(std::string_view url, const std::string& path) {
    // A missing or empty file never counts as downloaded, whatever the server says (or leaves unsaid) about size.
    const std::string local = local_file_size(path);
    if (local == "0") return false;
    return std::to_string(remote_size(url)) == local;
}

}  // namespace velmora
