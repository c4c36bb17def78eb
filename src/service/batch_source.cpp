#include "service/batch_source.h"

#include <algorithm>
#include <cctype>

#include "foundation/json.h"
#include "foundation/regex.h"
#include "foundation/text.h"
#include "net/http_fetch.h"
#include "net/url_parts.h"
#include "service/decimal.h"
#include "service/video_document.h"

namespace velmora {
namespace {

constexpr std::string_view kListingPath = "/x/space/arc/search?";
constexpr std::string_view kSignedListingPath = "/x/space/wbi/arc/search";
// What a browser reports of its WebGL version and renderer (base64, its last two characters cut off as the
// site's script does); the signed listing refuses requests without them.
constexpr std::string_view kWebGlVersion = "V2ViR0wgMS4wIChPcGVuR0wgRVMgMi4wIENocm9taXVtKQ";
constexpr std::string_view kWebGlRenderer =
    "QU5HTEUgKEludGVsLCBNZXNhIEludGVsKFIpIFVIRCBHcmFwaGljcyA2MjAgKEtCTCBHVDIpLCBPcGVuR0wgNC42KUdvb2dsZSBJbmMu"
    "IChJbnRlbCk";
constexpr std::string_view kDefaultQuery = "?tid=0&keyword=&order=pubdate";

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    return lower(text).find(lower(part)) != std::string::npos;
}

// The host's address as a pattern that matches it literally: a "." of the host must not stand for any character.
std::string literal_pattern(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (!std::isalnum(static_cast<unsigned char>(c))) out += '\\';
        out += c;
    }
    return out;
}

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The query as the service may see it: letters, digits, "-._~+", the "=" and "&" that shape it and escapes
// already made stay; every other byte is escaped, so a "#", a space or a raw character of a typed keyword
// neither cuts the request short nor reaches another path.
std::string encode_query(std::string_view query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < query.size(); ++i) {
        const auto c = static_cast<unsigned char>(query[i]);
        const bool escape_made = c == '%' && i + 2 < query.size() &&
                                 std::isxdigit(static_cast<unsigned char>(query[i + 1])) &&
                                 std::isxdigit(static_cast<unsigned char>(query[i + 2]));
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' || c == '=' || c == '&' ||
            escape_made) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string param(const QueryParams& params, std::string_view name) {
    for (const auto& [key, value] : params) {
        if (key == name) return value;
    }
    return {};
}

// The signed listing's query for the keys of an original listing address.
QueryParams signed_listing_params(const QueryParams& original) {
    const std::string page = param(original, "pn");
    const std::string order = param(original, "order");
    QueryParams params{{"mid", param(original, "mid")},
                       {"ps", std::to_string(kSpacePageSize)},
                       {"pn", page.empty() ? "1" : page},
                       {"order", order.empty() ? "pubdate" : order},
                       {"keyword", param(original, "keyword")}};
    if (const std::string tid = param(original, "tid"); !tid.empty() && tid != "0")
        params.emplace_back("tid", tid);
    params.emplace_back("platform", "web");
    params.emplace_back("web_location", "1550101");  // the space page's own mark
    params.emplace_back("order_avoided", "true");
    params.emplace_back("dm_img_list", "[]");
    params.emplace_back("dm_img_str", kWebGlVersion);
    params.emplace_back("dm_cover_img_str", kWebGlRenderer);
    params.emplace_back("dm_img_inter", R"({"ds":[],"wh":[0,0,0],"of":[0,0,0]})");
    return params;
}

// The page of the space that asks for its listing, sent as the Referer.
std::string space_page(const ServiceHosts& hosts, const std::string& mid) {
    return hosts.space + "/" + percent_encoded(mid) + "/video";
}

// The answer at an original listing address; the current form asks the same keys of today's endpoint.
Json read_answer(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                 const std::string& cookies, bool& read) {
    Json answer;
    read = false;
    if (address.empty()) return answer;
    if (hosts.form == ApiForm::Original) {
        std::string jar = cookies;
        answer.parse(utf8_to_text(http_fetch(address, {.cookies = jar.empty() ? nullptr : &jar})));
    } else {
        const std::size_t mark = address.find('?');
        const std::string path = address.substr(hosts.api.size(), mark - hosts.api.size());
        const QueryParams original = query_params(std::string_view(address).substr(mark + 1));
        const bool space = path + "?" == kListingPath;
        answer = gate.call(hosts, {.path = space ? std::string(kSignedListingPath) : path,
                                   .params = space ? signed_listing_params(original) : original,
                                   .sign = space,
                                   .paced = true,
                                   .cookies = cookies,
                                   .referer = space ? space_page(hosts, param(original, "mid")) : std::string()})
                     .json;
    }
    read = answer.serialize_at("code") == "0";
    return answer;
}

// A space page's 30 entries by index, missing ones empty.
std::vector<std::string> space_entries(const Json& answer) {
    std::vector<std::string> bvids;
    bvids.reserve(kSpacePageSize);
    for (int i = 0; i < kSpacePageSize; ++i) {
        bvids.push_back(answer.get_text("data.list.vlist[" + std::to_string(i) + "].bvid"));
    }
    return bvids;
}

std::vector<std::string> favourites_entries(const Json& answer) {
    std::vector<std::string> bvids;
    // A page never holds more than it was asked for; an answer claiming more is not walked beyond that.
    const std::size_t entries = std::min<std::size_t>(answer.count("data.medias"), kFavouritesPageSize);
    for (std::size_t i = 0; i < entries; ++i) {
        bvids.push_back(answer.get_text("data.medias[" + std::to_string(i) + "].bvid"));
    }
    return bvids;
}

void queue_entries(const std::vector<std::string>& bvids, bool from_end, const QueueVideo& queue,
                   BatchOutcome& outcome) {
    const auto take = [&](const std::string& bvid) {
        if (bvid.empty()) return;
        if (queue(bvid)) {
            ++outcome.queued;
        } else {
            ++outcome.failed;
        }
    };
    if (from_end) {
        std::for_each(bvids.rbegin(), bvids.rend(), take);
    } else {
        std::for_each(bvids.begin(), bvids.end(), take);
    }
}

}  // namespace

BatchLink classify_batch_link(std::string_view text, const ServiceHosts& hosts) {
    BatchLink link;
    link.link = std::string(text);
    link.bvid = find_bv_identifier(text);
    if (!link.bvid.empty()) {
        link.kind = BatchKind::Video;
        return link;
    }

    const auto listing = [&](BatchKind kind) {
        link.kind = kind;
        if (space_listing_address(link.link, *listing_form(kind), hosts).empty()) link.kind = BatchKind::Unknown;
        return link;
    };
    if (contains_ignoring_case(text, "/search/video?")) return listing(BatchKind::SpaceSearch);
    if (contains_ignoring_case(text, "/video?tid=")) return listing(BatchKind::SpacePage);
    if (text.size() >= 6 && lower(text.substr(text.size() - 6)) == "/video") {
        link.link += kDefaultQuery;
        link.rewritten = true;
        return listing(BatchKind::SpaceVideoTab);
    }

    const std::string space = literal_pattern(hosts.space);
    Regex favourites;
    favourites.execute(space + "/[0-9]{1,15}/favlist\\?fid=([0-9]{1,15})", text);
    if (favourites.count() >= 1) {
        link.kind = BatchKind::Favourites;
        link.list_id = favourites.submatch(1, 1);
        return link;
    }

    Regex home;
    home.execute(space + "/[0-9]{1,15}", text);
    if (home.count() >= 1) {
        const std::string match = lower(home.match_text(1));
        const std::string typed = lower(text);
        if (typed == match || typed.starts_with(match + "?spm_id_from")) {
            link.link = match + "/video" + std::string(kDefaultQuery);
            link.rewritten = true;
            return listing(BatchKind::SpaceHome);
        }
    }
    return link;
}

std::optional<ListingForm> listing_form(BatchKind kind) {
    switch (kind) {
        case BatchKind::SpaceSearch: return ListingForm::Search;
        case BatchKind::SpacePage:
        case BatchKind::SpaceVideoTab: return ListingForm::OnePage;
        case BatchKind::SpaceHome: return ListingForm::AllPages;
        case BatchKind::Video:
        case BatchKind::Favourites:
        case BatchKind::Unknown: break;
    }
    return std::nullopt;
}

std::string space_listing_address(std::string_view link, ListingForm form, const ServiceHosts& hosts,
                                  std::optional<std::int64_t> page) {
    std::vector<ReplacePair> pairs;
    if (form == ListingForm::Search) pairs.push_back({"/search", std::nullopt});
    pairs.push_back({hosts.space + "/", hosts.api + std::string(kListingPath) + "mid="});
    pairs.push_back({"/video?", "&ps=30&"});
    pairs.push_back({"page=", "pn="});
    if (form == ListingForm::AllPages && page) pairs.push_back({"tid=0&", "tid=0&pn=" + std::to_string(*page) + "&"});
    const std::string address = replace_pairs(std::string(link) + "&jsonp=jsonp", pairs);

    const std::string prefix = hosts.api + std::string(kListingPath);
    if (!address.starts_with(prefix + "mid=")) return {};
    return prefix + encode_query(std::string_view(address).substr(prefix.size()));
}

std::string favourites_address(std::string_view list_id, std::int64_t page, const ServiceHosts& hosts) {
    if (!all_digits(list_id)) return {};
    return hosts.api + "/x/v3/fav/resource/list?media_id=" + std::string(list_id) + "&pn=" + std::to_string(page) +
           "&ps=20&keyword=&order=mtime&type=0&tid=0&platform=web";
}

ListingPage read_space_page(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                            const std::string& cookies) {
    ListingPage page;
    const Json answer = read_answer(address, hosts, gate, cookies, page.read);
    if (!page.read) return page;
    page.count = to_integer(answer.get_object("data.page.count").serialize());
    page.bvids = space_entries(answer);
    return page;
}

ListingPage read_favourites_page(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                                 const std::string& cookies) {
    ListingPage page;
    const Json answer = read_answer(address, hosts, gate, cookies, page.read);
    if (!page.read) return page;
    page.bvids = favourites_entries(answer);
    return page;
}

BatchOutcome queue_space_listing(std::string_view link, ListingForm form, const ServiceHosts& hosts,
                                 ServiceGate& gate, const std::string& cookies, const QueueVideo& queue) {
    BatchOutcome outcome;
    const ListingPage first = read_space_page(space_listing_address(link, form, hosts), hosts, gate, cookies);
    if (!first.read) {
        outcome.listing_failed = true;
        return outcome;
    }
    if (form != ListingForm::AllPages) {
        queue_entries(first.bvids, true, queue, outcome);
        return outcome;
    }
    if (first.count < 0) {
        outcome.listing_failed = true;
        return outcome;
    }
    const std::int64_t pages = std::min(first.count / kSpacePageSize + 1, kMaxSpacePages);
    for (std::int64_t n = pages; n >= 1; --n) {
        const ListingPage page = read_space_page(space_listing_address(link, form, hosts, n), hosts, gate, cookies);
        if (!page.read) {
            outcome.listing_failed = true;
            break;
        }
        queue_entries(page.bvids, true, queue, outcome);
    }
    return outcome;
}

BatchOutcome queue_favourites(std::string_view list_id, const ServiceHosts& hosts, ServiceGate& gate,
                              const std::string& cookies, const QueueVideo& queue) {
    BatchOutcome outcome;
    for (std::int64_t n = 1; n <= kMaxFavouritesPages; ++n) {
        const ListingPage page = read_favourites_page(favourites_address(list_id, n, hosts), hosts, gate, cookies);
        if (!page.read) {
            outcome.listing_failed = true;
            break;
        }
        if (page.bvids.empty()) break;
        queue_entries(page.bvids, false, queue, outcome);
    }
    return outcome;
}

BatchPage read_batch_page(const BatchLink& link, std::int64_t n, const ServiceHosts& hosts, ServiceGate& gate,
                          const std::string& cookies) {
    BatchPage page;
    const auto keep = [&page](const std::vector<std::string>& bvids) {
        for (const std::string& bvid : bvids) {
            if (!bvid.empty()) page.bvids.push_back(bvid);
        }
    };
    const std::optional<ListingForm> form = listing_form(link.kind);
    if (link.kind == BatchKind::Video || (form && *form != ListingForm::AllPages && n > 1)) {
        page.read = true;
        page.last = true;
        if (n == 1) keep({link.bvid});
        return page;
    }
    if (form) {
        const std::string address = *form == ListingForm::AllPages
                                        ? space_listing_address(link.link, *form, hosts, n)
                                        : space_listing_address(link.link, *form, hosts);
        const Json answer = read_answer(address, hosts, gate, cookies, page.read);
        if (!page.read) return page;
        keep(space_entries(answer));
        page.title = answer.get_text("data.list.vlist[0].author");
        page.last = *form != ListingForm::AllPages || page.bvids.empty() ||
                    n * kSpacePageSize >= to_integer(answer.get_object("data.page.count").serialize());
    } else if (link.kind == BatchKind::Favourites) {
        const Json answer = read_answer(favourites_address(link.list_id, n, hosts), hosts, gate, cookies, page.read);
        if (!page.read) return page;
        keep(favourites_entries(answer));
        page.title = answer.get_text("data.info.title");
        page.last = page.bvids.empty() || answer.serialize_at("data.has_more") == "false";
    } else if (link.kind != BatchKind::Unknown) {
        // A kind without pages of its own here: its one page is the whole listing, as a batch walks it.
        page.last = true;
        if (n > 1) {
            page.read = true;
            return page;
        }
        std::vector<std::string> bvids;
        const BatchOutcome whole = queue_batch_link(link, hosts, gate, cookies, [&bvids](const std::string& bvid) {
            bvids.push_back(bvid);
            return true;
        });
        page.read = !whole.listing_failed;
        keep(bvids);
    }
    return page;
}

BatchOutcome queue_batch_link(const BatchLink& link, const ServiceHosts& hosts, ServiceGate& gate,
                              const std::string& cookies, const QueueVideo& queue) {
    BatchOutcome outcome;
    switch (link.kind) {
        case BatchKind::Video: queue_entries({link.bvid}, false, queue, outcome); break;
        case BatchKind::Favourites:
            outcome = queue_favourites(link.list_id, hosts, gate, cookies, queue);
            break;
        case BatchKind::SpaceSearch:
        case BatchKind::SpacePage:
        case BatchKind::SpaceVideoTab:
        case BatchKind::SpaceHome:
            outcome = queue_space_listing(link.link, *listing_form(link.kind), hosts, gate, cookies, queue);
            break;
        case BatchKind::Unknown: break;
    }
    return outcome;
}

}  // namespace velmora
