#pragma once
// Base addresses of the video service's hosts: "scheme://host[:port]", no path and no final "/". They are
// settings, not constants, so the program can be pointed at another server (the tests' fake service).
#include <string>
#include <string_view>

namespace velmora {

struct ServiceHosts {
    bool operator==(const ServiceHosts&) const = default;

    std::string main_site = "https://www.bilibili.com";      // video pages
    std::string api = "https://api.bilibili.com";            // details, stream lists, listings, account
    std::string passport = "https://passport.bilibili.com";  // QR login
    std::string comment = "https://comment.bilibili.com";    // danmaku documents
    std::string space = "https://space.bilibili.com";        // uploader spaces and favourites links
};

// The base address in its canonical form (scheme and host lower case, no final "/"), or empty when the text
// is not "http://" or "https://" followed by a host name and an optional port, with nothing after them.
std::string normalize_base_address(std::string_view text);

}  // namespace velmora
