#include "service/batch_source.h"

#include <algorithm>
#include <cctype>

#include "foundation/json.h"
#include "foundation/regex.h"
#include "foundation/text.h"
#include "net/http_fetch.h"
#include "net/url_parts.h"
#include "service/decimal.h"
#include "service/pgc_season.h"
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
constexpr std::string_view kCollectionPath = "/x/polymer/web-space/seasons_archives_list";
constexpr std::string_view kSeriesPath = "/x/series/archives";
constexpr std::string_view kWatchLaterPath = "/x/v2/history/toview";

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains_ignoring_case(std::string_view text, std::string_view part) {
    return lower(text).find(lower(part)) != std::string::npos;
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

// The answer at an original listing address; the current form asks the same keys of today's endpoint. A page
// that names no Referer of its own is asked from the main site's front page.
Json read_answer(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                 const std::string& cookies, ListingPage& page, const std::string& referer = {}) {
    Json answer;
    page.read = false;
    if (address.empty()) return answer;
    if (hosts.form == ApiForm::Original) {
        std::string jar = cookies;
        ApiAnswer fetched = fetch_answer(address, {.cookies = jar.empty() ? nullptr : &jar});
        answer = std::move(fetched.json);
        page.error = fetched.error;
        page.status = fetched.status;
    } else {
        const std::size_t mark = address.find('?');
        const std::string path = address.substr(hosts.api.size(), mark - hosts.api.size());
        const QueryParams original = query_params(std::string_view(address).substr(mark + 1));
        const bool space = path + "?" == kListingPath;
        ApiAnswer called = gate.call(hosts, {.path = space ? std::string(kSignedListingPath) : path,
                                             .params = space ? signed_listing_params(original) : original,
                                             .sign = space,
                                             .paced = true,
                                             .cookies = cookies,
                                             .referer = space ? space_page(hosts, param(original, "mid")) : referer});
        answer = std::move(called.json);
        page.error = called.error;
        page.status = called.status;
    }
    const std::string code = answer.serialize_at("code");
    page.read = code == "0";
    if (!page.read && !code.empty()) {
        page.refusal = answer.get_text("message");
        if (page.refusal.empty() || page.refusal == "0") page.refusal = "code " + code;
    }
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

// Stops the walk at a page that did not come, keeping the service's reason.
bool page_failed(const ListingPage& page, BatchOutcome& outcome) {
    if (page.read) return false;
    outcome.listing_failed = true;
    outcome.refusal = page.refusal;
    outcome.error = page.error;
    outcome.status = page.status;
    return true;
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

    // A season: its pages on the main site, or the bare "ep", "ss" or "md" and number.
    Regex bangumi;
    bangumi.execute(literal_pattern(hosts.main_site) +
                        "/bangumi/(?:play/((?:ep|ss)[0-9]{1,15})|media/(md[0-9]{1,15}))(?![0-9])",
                    text);
    if (bangumi.count() >= 1 || is_season_reference(text)) {
        link.kind = BatchKind::Bangumi;
        link.list_id = bangumi.count() < 1                  ? ascii_lowered(text)
                       : bangumi.submatch(1, 1).empty() ? bangumi.submatch(1, 2)
                                                        : bangumi.submatch(1, 1);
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

    // A collection or a series: the space's channel pages of old, its lists pages of today.
    const auto space_list = [&](BatchKind kind, std::string_view channel, std::string_view type) {
        Regex list;
        list.execute(space + "/([0-9]{1,15})/(?:channel/" + std::string(channel) +
                         "\\?sid=([0-9]{1,15})|lists/([0-9]{1,15})\\?(?:\\S*&)?type=" + std::string(type) +
                         "(?![0-9a-z_]))",
                     text);
        if (list.count() < 1) return false;
        link.kind = kind;
        link.owner = list.submatch(1, 1);
        link.list_id = list.submatch(1, 2).empty() ? list.submatch(1, 3) : list.submatch(1, 2);
        return true;
    };
    if (space_list(BatchKind::Collection, "collectiondetail", "season")) return link;
    if (space_list(BatchKind::Series, "seriesdetail", "series")) return link;

    Regex watch_later;
    watch_later.execute(literal_pattern(hosts.main_site) + "/(?:list/)?watchlater(?![0-9a-z_])", text);
    if (watch_later.count() >= 1) {
        link.kind = BatchKind::WatchLater;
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
        case BatchKind::Collection:
        case BatchKind::Series:
        case BatchKind::WatchLater:
        case BatchKind::Bangumi:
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

std::string collection_address(const BatchLink& link, std::int64_t page, const ServiceHosts& hosts) {
    if (!all_digits(link.owner) || !all_digits(link.list_id)) return {};
    const std::string n = std::to_string(page);
    const std::string size = std::to_string(kCollectionPageSize);
    if (link.kind == BatchKind::Collection) {
        // sort_reverse=true turns the collection's own order (its first video first) round.
        return hosts.api + std::string(kCollectionPath) + "?mid=" + link.owner + "&season_id=" + link.list_id +
               "&sort_reverse=true&page_num=" + n + "&page_size=" + size;
    }
    if (link.kind == BatchKind::Series) {
        return hosts.api + std::string(kSeriesPath) + "?mid=" + link.owner + "&series_id=" + link.list_id +
               "&only_normal=true&sort=desc&pn=" + n + "&ps=" + size;
    }
    return {};
}

ListingPage read_space_page(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                            const std::string& cookies) {
    ListingPage page;
    const Json answer = read_answer(address, hosts, gate, cookies, page);
    if (!page.read) return page;
    page.count = to_integer(answer.get_object("data.page.count").serialize());
    page.bvids = space_entries(answer);
    return page;
}

ListingPage read_favourites_page(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                                 const std::string& cookies) {
    ListingPage page;
    const Json answer = read_answer(address, hosts, gate, cookies, page);
    if (!page.read) return page;
    page.bvids = favourites_entries(answer);
    return page;
}

ListingPage read_collection_page(const std::string& address, const ServiceHosts& hosts, ServiceGate& gate,
                                 const std::string& cookies) {
    ListingPage page;
    const std::size_t mark = address.find('?');
    const QueryParams query =
        mark == std::string::npos ? QueryParams{} : query_params(std::string_view(address).substr(mark + 1));
    const Json answer = read_answer(address, hosts, gate, cookies, page, space_page(hosts, param(query, "mid")));
    if (!page.read) return page;
    page.count = to_integer(answer.get_object("data.page.total").serialize());
    // A collection's page names its size "page_size", a series' "size".
    std::int64_t size = to_integer(answer.get_object("data.page.page_size").serialize());
    if (size <= 0) size = to_integer(answer.get_object("data.page.size").serialize());
    page.size = size > 0 && size <= kMostCollectionPageSize ? size : kCollectionPageSize;
    const std::size_t entries =
        std::min<std::size_t>(answer.count("data.archives"), static_cast<std::size_t>(page.size));
    for (std::size_t i = 0; i < entries; ++i) {
        page.bvids.push_back(answer.get_text("data.archives[" + std::to_string(i) + "].bvid"));
    }
    return page;
}

ListingPage read_watch_later(const ServiceHosts& hosts, ServiceGate& gate, const std::string& cookies) {
    ListingPage page;
    const Json answer = read_answer(hosts.api + std::string(kWatchLaterPath) + "?", hosts, gate, cookies, page,
                                    hosts.main_site + "/watchlater/");
    if (!page.read) return page;
    page.count = to_integer(answer.get_object("data.count").serialize());
    const std::size_t entries = std::min<std::size_t>(answer.count("data.list"), kMaxWatchLaterEntries);
    for (std::size_t i = 0; i < entries; ++i) {
        page.bvids.push_back(answer.get_text("data.list[" + std::to_string(i) + "].bvid"));
    }
    return page;
}

BatchOutcome queue_space_listing(std::string_view link, ListingForm form, const ServiceHosts& hosts,
                                 ServiceGate& gate, const std::string& cookies, const QueueVideo& queue) {
    BatchOutcome outcome;
    const ListingPage first = read_space_page(space_listing_address(link, form, hosts), hosts, gate, cookies);
    if (page_failed(first, outcome)) return outcome;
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
        if (page_failed(page, outcome)) break;
        queue_entries(page.bvids, true, queue, outcome);
    }
    return outcome;
}

namespace {

// The collection a video belongs to, as its details tell it; Unknown when it belongs to none or the details do
// not come.
BatchLink collection_of(const std::string& bvid, const ServiceHosts& hosts, ServiceGate& gate,
                        const std::string& cookies) {
    BatchLink collection;
    const VideoDocument video = read_video_document(bvid, hosts, gate, cookies);
    if (!video.readable) return collection;
    collection.owner = video.document.serialize_at("data.owner.mid");
    collection.list_id = video.document.serialize_at("data.ugc_season.id");
    if (all_digits(collection.owner) && all_digits(collection.list_id)) collection.kind = BatchKind::Collection;
    return collection;
}

}  // namespace

BatchOutcome list_batch_link(const BatchLink& link, const ServiceHosts& hosts, ServiceGate& gate,
                             const std::string& cookies, const PageVisitor& visit) {
    BatchOutcome outcome;
    switch (link.kind) {
        case BatchKind::Video:
            if (link.whole_collection) {
                if (const BatchLink collection = collection_of(link.bvid, hosts, gate, cookies);
                    collection.kind == BatchKind::Collection) {
                    return list_batch_link(collection, hosts, gate, cookies, visit);
                }
            }
            visit({link.bvid});
            break;
        case BatchKind::Favourites:
            for (std::int64_t n = 1; n <= kMaxFavouritesPages; ++n) {
                const ListingPage page =
                    read_favourites_page(favourites_address(link.list_id, n, hosts), hosts, gate, cookies);
                if (page_failed(page, outcome) || page.bvids.empty() || !visit(page.bvids)) break;
            }
            break;
        case BatchKind::Collection:
        case BatchKind::Series:
            for (std::int64_t n = 1; n <= kMaxListingPages; ++n) {
                const ListingPage page =
                    read_collection_page(collection_address(link, n, hosts), hosts, gate, cookies);
                if (page_failed(page, outcome) || page.bvids.empty() || !visit(page.bvids)) break;
                if (n * page.size >= page.count) break;
            }
            break;
        case BatchKind::WatchLater: {
            // Without a login the service answers -101; nothing is asked that cannot be answered.
            if (cookies.find("SESSDATA=") == std::string::npos) {
                outcome.listing_failed = true;
                outcome.refusal = kWatchLaterNeedsLogin;
                break;
            }
            const ListingPage page = read_watch_later(hosts, gate, cookies);
            if (!page_failed(page, outcome) && !page.bvids.empty()) visit(page.bvids);
            break;
        }
        case BatchKind::Bangumi: {
            const SeasonDocument read = read_season(link.list_id, hosts, gate, cookies);
            if (!read.season.readable) {
                outcome.listing_failed = true;
                outcome.refusal = read.refusal;
                break;
            }
            if (is_episode_key(link.list_id) && !link.whole_collection) {
                visit({link.list_id});
            } else if (const std::vector<std::string> keys = episode_keys(read.season.document); !keys.empty()) {
                visit(keys);
            }
            break;
        }
        case BatchKind::SpaceSearch:
        case BatchKind::SpacePage:
        case BatchKind::SpaceVideoTab:
        case BatchKind::SpaceHome:
        case BatchKind::Unknown: break;
    }
    return outcome;
}

BatchOutcome queue_favourites(std::string_view list_id, const ServiceHosts& hosts, ServiceGate& gate,
                              const std::string& cookies, const QueueVideo& queue) {
    return queue_batch_link({.kind = BatchKind::Favourites, .list_id = std::string(list_id)}, hosts, gate, cookies,
                            queue);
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
    if ((link.kind == BatchKind::Video && !link.whole_collection) || (form && *form != ListingForm::AllPages && n > 1)) {
        page.read = true;
        page.last = true;
        if (n == 1) keep({link.bvid});
        return page;
    }
    if (form) {
        const std::string address = *form == ListingForm::AllPages
                                        ? space_listing_address(link.link, *form, hosts, n)
                                        : space_listing_address(link.link, *form, hosts);
        ListingPage got;
        const Json answer = read_answer(address, hosts, gate, cookies, got);
        page.read = got.read;
        if (!page.read) return page;
        keep(space_entries(answer));
        page.title = answer.get_text("data.list.vlist[0].author");
        page.last = *form != ListingForm::AllPages || page.bvids.empty() ||
                    n * kSpacePageSize >= to_integer(answer.get_object("data.page.count").serialize());
    } else if (link.kind == BatchKind::Favourites) {
        ListingPage got;
        const Json answer = read_answer(favourites_address(link.list_id, n, hosts), hosts, gate, cookies, got);
        page.read = got.read;
        if (!page.read) return page;
        keep(favourites_entries(answer));
        page.title = answer.get_text("data.info.title");
        page.last = page.bvids.empty() || answer.serialize_at("data.has_more") == "false";
    } else if (link.kind == BatchKind::Collection || link.kind == BatchKind::Series) {
        const ListingPage got = read_collection_page(collection_address(link, n, hosts), hosts, gate, cookies);
        page.read = got.read;
        if (!page.read) return page;
        keep(got.bvids);
        page.last = got.bvids.size() < static_cast<std::size_t>(got.size) || n * got.size >= got.count;
    } else if (link.kind == BatchKind::Bangumi) {
        // The season whatever episode the link names: a subscription follows the whole of it. Its one page is
        // the whole listing, so it keeps the season's order and a check queues new episodes as a batch does.
        page.last = true;
        page.read = true;
        if (n > 1) return page;
        const SeasonDocument read = read_season(link.list_id, hosts, gate, cookies);
        page.read = read.season.readable;
        page.refusal = read.refusal;
        if (!page.read) return page;
        keep(episode_keys(read.season.document));
        page.title = read.season.document.get_text("data.title");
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
    if (const auto form = listing_form(link.kind)) {
        return queue_space_listing(link.link, *form, hosts, gate, cookies, queue);
    }
    BatchOutcome queued;
    const BatchOutcome listed = list_batch_link(link, hosts, gate, cookies, [&](const std::vector<std::string>& bvids) {
        queue_entries(bvids, false, queue, queued);
        return true;
    });
    queued.listing_failed = listed.listing_failed;
    queued.refusal = listed.refusal;
    queued.error = listed.error;
    queued.status = listed.status;
    return queued;
}

}  // namespace velmora
