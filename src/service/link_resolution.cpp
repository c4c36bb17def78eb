#include "service/link_resolution.h"

#include "foundation/json.h"
#include "foundation/regex.h"
#include "foundation/text.h"
#include "net/http_fetch.h"
#include "net/http_text.h"
#include "service/batch_source.h"
#include "service/video_document.h"

namespace velmora {
namespace {

// The value of the answer's Location header line; empty when it has none.
std::string location_of(const std::string& headers) {
    std::size_t start = 0;
    while (start < headers.size()) {
        std::size_t end = headers.find("\r\n", start);
        if (end == std::string::npos) end = headers.size();
        const std::string_view line = std::string_view(headers).substr(start, end - start);
        if (starts_with_ignore_case(line, "location:")) return trim_blanks(line.substr(9));
        start = end + 2;
    }
    return {};
}

// "scheme://host[:port]" of an absolute address, in the canonical form of the configured hosts; empty for an
// address that is not absolute.
std::string base_of(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return {};
    const std::size_t end = address.find_first_of("/?#", scheme + 3);
    return normalize_base_address(address.substr(0, end));
}

ResolvedLink follow_short_link(std::string link, const ServiceHosts& hosts) {
    for (int hop = 0; hop < kMaxShortLinkHops; ++hop) {
        std::string headers;
        http_fetch(link, {.extra_headers = page_request_headers(hosts),
                          .returned_headers = &headers,
                          .no_redirects = true});
        const std::string target = location_of(headers);
        if (target.empty()) return {std::string(), "短链接无法打开"};
        const std::string base = base_of(target);
        if (!base.empty() && (base == hosts.main_site || base == hosts.space)) return {target, std::string()};
        if (base.empty() || base != hosts.short_link) {
            return {std::string(), "短链接指向站外地址,已拒绝: " + single_line(target)};
        }
        link = target;
    }
    return {std::string(), "短链接无法打开"};
}

// The short link in the text (its first match), else empty.
std::string short_link_in(std::string_view text, const ServiceHosts& hosts) {
    Regex short_link;
    short_link.execute(literal_pattern(hosts.short_link) + "/[0-9a-z_-]{1,32}(?![0-9a-z_/-])", text);
    return short_link.count() >= 1 ? short_link.match_text(1) : std::string();
}

// The av number in the text (its digits), else empty.
std::string aid_in(std::string_view text) {
    Regex av;
    av.execute("(?<![0-9a-z])av([0-9]{1,18})(?![0-9])", text);
    return av.count() >= 1 ? av.submatch(1, 1) : std::string();
}

ResolvedLink video_of_aid(const std::string& aid, const ServiceHosts& hosts, ServiceGate& gate,
                          const std::string& cookies) {
    Json answer;
    if (hosts.form == ApiForm::Current) {
        answer = gate.call(hosts, {.path = "/x/web-interface/view", .params = {{"aid", aid}}, .paced = true,
                                   .cookies = cookies})
                     .json;
    } else {
        answer.parse(utf8_to_text(http_fetch(hosts.api + "/x/web-interface/view?aid=" + aid)));
    }
    const std::string bvid = answer.get_text("data.bvid");
    if (answer.serialize_at("code") == "0" && !bvid.empty() && find_bv_identifier(bvid) == bvid) {
        return {hosts.main_site + "/video/" + bvid, std::string()};
    }
    const std::string message = answer.get_text("message");
    return {std::string(), message.empty() || message == "0" ? "视频信息读取失败" : message};
}

}  // namespace

std::vector<std::string> split_links(std::string_view text) {
    std::vector<std::string> links;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trim_blanks(text.substr(start, end - start));
        if (!line.empty()) links.push_back(std::move(line));
        start = end + 1;
    }
    return links;
}

// A link of a kind the listings know is taken as it is, even where the short-link host is the main site's.
bool known_kind(std::string_view text, const ServiceHosts& hosts) {
    return classify_batch_link(text, hosts).kind != BatchKind::Unknown;
}

bool needs_lookup(std::string_view text, const ServiceHosts& hosts) {
    return !known_kind(text, hosts) && (!short_link_in(text, hosts).empty() || !aid_in(text).empty());
}

ResolvedLink resolve_link(std::string_view text, const ServiceHosts& hosts, ServiceGate& gate,
                          const std::string& cookies) {
    if (known_kind(text, hosts)) return {std::string(text), std::string()};
    if (std::string link = short_link_in(text, hosts); !link.empty()) {
        ResolvedLink followed = follow_short_link(std::move(link), hosts);
        // The app shares some videos as av addresses: the video's page is looked up as for a typed av number.
        if (followed.link.empty() || known_kind(followed.link, hosts)) return followed;
        if (const std::string aid = aid_in(followed.link); !aid.empty()) return video_of_aid(aid, hosts, gate, cookies);
        return followed;
    }
    if (const std::string aid = aid_in(text); !aid.empty()) return video_of_aid(aid, hosts, gate, cookies);
    return {std::string(text), std::string()};
}

}  // namespace velmora
