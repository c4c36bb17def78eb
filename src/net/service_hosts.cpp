/*
 * Checks and puts into canonical form the base addresses of the service, and builds the header
 * lines a page request sends. normalize_base_address reads the text once, taking off the scheme,
 * then the host, then the port, and returns empty at the first part that does not fit.
 */
#include "net/service_hosts.h"

#include <cctype>

#include "net/user_agents.h"

namespace velmora {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_host_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

}  // namespace

std::string normalize_base_address(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);

    std::string scheme;
    for (std::string_view candidate : {"https://", "http://"}) {
        if (lower(text.substr(0, candidate.size())) == candidate) {
            scheme = std::string(candidate);
            text.remove_prefix(candidate.size());
            break;
        }
    }
    if (scheme.empty()) return {};

    // Host: a name or an IPv4 address; a bracketed IPv6 address is taken as it stands.
    std::string host;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        // A closing bracket at index 1 means "[]", which has no address inside.
        if (close == std::string_view::npos || close < 2) return {};
        for (char c : text.substr(1, close - 1)) {
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return {};
        }
        host = lower(text.substr(0, close + 1));
        text.remove_prefix(close + 1);
    } else {
        std::size_t n = 0;
        while (n < text.size() && is_host_char(text[n])) ++n;
        // A host may not start with "." or "-" or end with "."; a final "-" is allowed.
        if (n == 0 || text.front() == '.' || text.front() == '-' || text[n - 1] == '.') return {};
        host = lower(text.substr(0, n));
        text.remove_prefix(n);
    }

    std::string port;
    if (!text.empty() && text.front() == ':') {
        text.remove_prefix(1);
        std::size_t n = 0;
        while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
        // More than five digits are rejected before stol, so the value cannot overflow; to_string
        // then drops any leading zeros.
        if (n == 0 || n > 5) return {};
        const long value = std::stol(std::string(text.substr(0, n)));
        if (value < 1 || value > 65535) return {};
        port = ":" + std::to_string(value);
        text.remove_prefix(n);
    }
    if (!text.empty()) return {};  // a path, query or anything else does not belong in a base address
    return scheme + host + port;
}

std::string page_request_headers(const ServiceHosts& hosts, const std::string& referer) {
    const std::string page = referer.empty() ? hosts.main_site + "/" : referer;
    const std::size_t path = page.find('/', page.find("://") == std::string::npos ? 0 : page.find("://") + 3);
    return "User-Agent: " + browser_agent(hosts.user_agent) + "\r\nReferer: " + page +
           "\r\nOrigin: " + page.substr(0, path);
}

}  // namespace velmora
