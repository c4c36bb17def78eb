/*
 * Takes the host, port and path out of URLs by plain text search rather than a full parser,
 * lower-casing the text before matching schemes, and percent-encodes text. url_port and url_path
 * both build on url_host.
 */
#include "net/url_parts.h"

#include <charconv>

#include "net/http_text.h"

namespace velmora {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string url_host(std::string_view url, bool keep_port) {
    std::string text = lowered(url);
    if (text.empty() || text.back() != '/') text += '/';
    if (!text.starts_with("https://") && text.find("http://") == std::string::npos) text = "http://" + text;
    std::size_t start;
    if (text.starts_with("https://")) {
        start = 8;
    } else {
        start = text.find("http://") + 7;
    }
    std::string host = text.substr(start, text.find('/', start) - start);
    // Without keep_port the host is cut at the first ":", so "a.com:8080" gives "a.com".
    if (!keep_port) host = host.substr(0, host.find(':'));
    return host;
}

int url_port(std::string_view url) {
    const std::string host = url_host(url, true);
    const auto colon = host.rfind(':');
    if (colon != std::string::npos) {
        int port = 0;
        const char* first = host.data() + colon + 1;
        std::from_chars(first, host.data() + host.size(), port);
        return port;
    }
    // With no explicit port, the scheme decides: 443 for https and 80 otherwise.
    return lowered(url.substr(0, 5)) == "https" ? 443 : 80;
}

std::string url_path(std::string_view url) {
    const std::string host = url_host(url, true);
    // The host is looked for after the scheme, so that a short host name is not found inside "http".
    const std::string text = lowered(url);
    std::size_t from = 0;
    if (text.starts_with("https://")) {
        from = 8;
    } else if (const auto scheme = text.find("http://"); scheme != std::string::npos) {
        from = scheme + 7;
    }
    const auto at = find_ignore_case(url, host, from);
    if (at == std::string_view::npos) return "/";
    const auto slash = url.find('/', at + host.size());
    if (slash == std::string_view::npos) return "/";
    return std::string(url.substr(slash));
}

std::string percent_encoded(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Letters, digits, "-", "_", "." and "~" pass through unchanged; every other byte becomes
        // "%" followed by two upper-case hex digits, so a space becomes "%20".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
        }
    }
    return out;
}

}  // namespace velmora
