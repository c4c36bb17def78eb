#pragma once
// How the video service is reached: the base addresses of its hosts ("scheme://host[:port]", no path and no
// final "/"), the form of its interface, and how fast listings and lookups may ask. They are settings, not
// constants, so the program can be pointed at another server (the tests' fake service).
#include <string>
#include <string_view>

namespace velmora {

// Current: the endpoints as the service runs them today (signed queries, the current stream list and login).
// Original: the earlier endpoints, unsigned, which the demo server and the tests of those flows still speak.
enum class ApiForm { Current, Original };

struct ServiceHosts {
    bool operator==(const ServiceHosts&) const = default;

    std::string main_site = "https://www.bilibili.com";      // video pages
    std::string api = "https://api.bilibili.com";            // details, stream lists, listings, account
    std::string passport = "https://passport.bilibili.com";  // QR login
    std::string comment = "https://comment.bilibili.com";    // danmaku documents
    std::string space = "https://space.bilibili.com";        // uploader spaces and favourites links
    ApiForm form = ApiForm::Current;
    // Batch listings and lookups in the current form ask at most this often; 0 or less: unpaced.
    int requests_per_second = 3;
    std::string user_agent{};  // every request's browser name; empty: the one built in (user_agents.h)
    std::string short_link = "https://b23.tv";  // the links shared from the app, which redirect
    // The service's published RSA key a session renewal encrypts its request with: the base64 body of the
    // PEM "PUBLIC KEY" form, on one line.
    std::string renewal_key =
        "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDLgd2OAkcGVtoE3ThUREbio0EgUc/prcajMKXvkCKFCWhJYJcLkcM2DKKcSeFpD/j6"
        "Boy538YXnR6VhcuUJOhH2x71nzPjfdTcqMz7djHum0qSZA0AyCBDABUqCrfNgCiJ00Ra7GmRj+YCK1NJEuewlb40JNrRuoEUXpabUzGB"
        "8QIDAQAB";
};

// The header lines (CR LF separated, the agent first) of a request made by the main site's pages: the
// configured agent, the page as Referer (empty: the main site's front page) and the site it belongs to as
// Origin.
std::string page_request_headers(const ServiceHosts& hosts, const std::string& referer = {});

// The base address in its canonical form (scheme and host lower case, no final "/"), or empty when the text
// is not "http://" or "https://" followed by a host name and an optional port, with nothing after them.
std::string normalize_base_address(std::string_view text);

}  // namespace velmora
