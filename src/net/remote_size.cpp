#include "net/remote_size.h"

#include <sys/stat.h>

#include <charconv>

#include "net/curl_easy.h"
#include "net/user_agents.h"

namespace velmora {

std::int64_t remote_size(std::string_view url) {
    CurlEasy easy;
    if (!easy) return -2;
    CURL* handle = easy.get();
    const std::string url_text(url);
    curl_easy_setopt(handle, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    set_proxy(handle, {});
    set_redirects(handle, true);
    set_method_and_body(handle, 2, {});

    CurlHeaderList list;
    list.add("User-Agent", kProbeUserAgent);
    list.add("Accept-Language", "zh-cn");
    list.add("Connection", "Keep-Alive");
    list.suppress_unless_present("Accept");

    // 5 s to resolve and 5 s to connect, 10 s to send, 5 s to receive: never longer than their sum.
    const TransferResult result = run_transfer(easy, list, {10000, 5000, 25000});
    if (!result.ok() || result.status != 200) return -1;
    const std::string length = header_value_of(result.head, "Content-Length");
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
