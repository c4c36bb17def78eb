/*
 * Plays the listing endpoints of a fake service. The constructor registers one GET handler per
 * endpoint path on the FakeService. Each handler keeps only a weak reference to the fixture's
 * shared state, so a request that arrives after the fixture is gone gets the -404 answer. The
 * serve_* methods fill that state's maps under its mutex. Each handler locks the same mutex, looks
 * up the listing by the id in the query, and builds a JSON body by concatenating strings through
 * the page helpers below. A listing's page_answers replace a built page whenever that page number
 * is asked for.
 */
#include "support/listing_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/demo_catalogue.h"

namespace velmora {
namespace {

constexpr const char* kSpacePath = "/x/space/arc/search";
constexpr const char* kFavouritesPath = "/x/v3/fav/resource/list";
constexpr const char* kCollectionPath = "/x/polymer/web-space/seasons_archives_list";
constexpr const char* kSeriesPath = "/x/series/archives";
constexpr const char* kWatchLaterPath = "/x/v2/history/toview";

// Escapes only the double quote and the backslash, so a"b becomes "a\"b" in quotes; every other
// character, control ones included, is copied as it is.
std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A missing or empty key gives the fallback. A non-numeric value goes through atoll and gives 0,
// so pn=abc is page 0, which every page loop answers with no entries.
std::int64_t number_in(const std::string& target, const std::string& key, std::int64_t fallback) {
    const std::string value = query_value(target, key);
    return value.empty() ? fallback : std::atoll(value.c_str());
}

// Falls back to a numbered title counted from 1, so index 4 of a listing with three titles gives
// "视频 5".
std::string title_of(const Listing& listing, std::size_t index) {
    return index < listing.titles.size() ? listing.titles[index] : "视频 " + std::to_string(index + 1);
}

FakeService::Answer json_answer(std::string body) {
    return {.body = std::move(body), .content_type = "application/json; charset=utf-8"};
}

// The one answer for unknown ids and for requests that outlive the fixture. It is built once,
// before any test runs.
const FakeService::Answer kNotFound = json_answer(R"({"code":-404,"message":"啥都木有","ttl":1})");

// The override in page_answers wins before the keyword is looked at. With 65 entries, pn=3 and
// ps=30, n runs from 60 to 64, giving five entries. ps is clamped to 1..100.
FakeService::Answer space_page(const Listing& listing, const std::string& target) {
    const std::int64_t page = number_in(target, "pn", 1);
    const std::int64_t size = std::clamp<std::int64_t>(number_in(target, "ps", 30), 1, 100);
    if (auto it = listing.page_answers.find(page); it != listing.page_answers.end()) return it->second;

    const std::string keyword = percent_decoded(query_value(target, "keyword"));
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < listing.bvids.size(); ++i) {
        if (keyword.empty() || title_of(listing, i).find(keyword) != std::string::npos) found.push_back(i);
    }
    // With a keyword, the announced count is always the number of matches, even when listing.count
    // is set.
    const std::int64_t count =
        keyword.empty() && listing.count ? *listing.count : static_cast<std::int64_t>(found.size());
    std::string entries;
    // The page >= 1 guard stops page 0 or a negative page from producing negative indexes. n
    // indexes the matches, not bvids.
    for (std::int64_t n = (page - 1) * size; page >= 1 && n < page * size && n < std::ssize(found); ++n) {
        const std::size_t i = found[static_cast<std::size_t>(n)];
        if (!entries.empty()) entries += ",";
        // aid is 900000 plus the entry's position in bvids, the same for a searched or unsearched
        // page and across all endpoints.
        entries += R"({"aid":)" + std::to_string(900000 + i) + R"(,"bvid":)" + json_text(listing.bvids[i]) +
                   R"(,"title":)" + json_text(title_of(listing, i)) + R"(,"author":)" + json_text(listing.author) +
                   R"(,"created":1700000000,"length":"00:10"})";
    }
    return json_answer(R"({"code":0,"message":"0","ttl":1,"data":{"list":{"tlist":{},"vlist":[)" + entries +
                       R"(]},"page":{"pn":)" + std::to_string(page) + R"(,"ps":)" + std::to_string(size) +
                       R"(,"count":)" + std::to_string(count) + "}}}");
}

// Pages over all entries with ps defaulting to 20. media_count is the number of identifiers;
// listing.count is not consulted.
FakeService::Answer favourites_page(std::int64_t list_id, const Listing& listing, const std::string& target) {
    const std::int64_t page = number_in(target, "pn", 1);
    const std::int64_t size = std::clamp<std::int64_t>(number_in(target, "ps", 20), 1, 100);
    if (auto it = listing.page_answers.find(page); it != listing.page_answers.end()) return it->second;

    std::string medias;
    for (std::int64_t n = (page - 1) * size; page >= 1 && n < page * size && n < std::ssize(listing.bvids); ++n) {
        const auto i = static_cast<std::size_t>(n);
        if (!medias.empty()) medias += ",";
        medias += R"({"id":)" + std::to_string(900000 + i) + R"(,"type":2,"title":)" +
                  json_text(title_of(listing, i)) + R"(,"bvid":)" + json_text(listing.bvids[i]) + "}";
    }
    // With 45 entries and ps=20, page 2 has more (40 < 45), page 3 holds five entries and none
    // more, and page 4 gets "medias":null.
    const bool more = page * size < std::ssize(listing.bvids);
    // Past the last page the service answers "medias":null.
    return json_answer(R"({"code":0,"message":"0","ttl":1,"data":{"info":{"id":)" + std::to_string(list_id) +
                       R"(,"title":"收藏","media_count":)" + std::to_string(listing.bvids.size()) + R"(},"medias":)" +
                       (medias.empty() ? std::string("null") : "[" + medias + "]") + R"(,"has_more":)" +
                       (more ? "true" : "false") + "}}");
}

// An entry of a collection, series or watch-later answer.
std::string archive(const Listing& listing, std::size_t i) {
    // pubdate drops by one per position, so entry 0 is the newest, matching the newest-first order
    // of bvids.
    return R"({"aid":)" + std::to_string(900000 + i) + R"(,"bvid":)" + json_text(listing.bvids[i]) +
           R"(,"ctime":1700000000,"duration":10,"pubdate":)" + std::to_string(1700000000 - i) +
           R"(,"state":0,"title":)" + json_text(title_of(listing, i)) + R"(,"ugc_pay":0})";
}

// The listing's entries in the order asked (newest first or not), the page asked of them.
std::string archives_page(const Listing& listing, bool newest_first, std::int64_t page, std::int64_t size) {
    std::string entries;
    const std::int64_t total = std::ssize(listing.bvids);
    for (std::int64_t n = (page - 1) * size; page >= 1 && n < page * size && n < total; ++n) {
        // For the oldest-first order the index is mirrored: with five entries, n=0 takes entry 4.
        // The paging then runs over this mirrored order.
        const auto i = static_cast<std::size_t>(newest_first ? n : total - 1 - n);
        if (!entries.empty()) entries += ",";
        entries += archive(listing, i);
    }
    return "[" + entries + "]";
}

// A listing's page_size is used as it is, unclamped, and is echoed back as page_size. total is
// listing.count when set, otherwise the number of entries, and is written both in meta and in
// page.
FakeService::Answer collection_page(std::int64_t id, const Listing& listing, const std::string& target) {
    const std::int64_t page = number_in(target, "page_num", 1);
    const std::int64_t size =
        listing.page_size.value_or(std::clamp<std::int64_t>(number_in(target, "page_size", 30), 1, 100));
    if (auto it = listing.page_answers.find(page); it != listing.page_answers.end()) return it->second;
    const std::string total = std::to_string(listing.count.value_or(std::ssize(listing.bvids)));
    return json_answer(R"({"code":0,"message":"0","ttl":1,"data":{"aids":[],"archives":)" +
                       archives_page(listing, query_value(target, "sort_reverse") == "true", page, size) +
                       R"(,"meta":{"category":0,"cover":"","description":"","mid":321,"name":"合集","ptime":1700000000,)"
                       R"("season_id":)" + std::to_string(id) + R"(,"total":)" + total + R"(},"page":{"page_num":)" +
                       std::to_string(page) + R"(,"page_size":)" + std::to_string(size) + R"(,"total":)" + total +
                       "}}}");
}

FakeService::Answer series_page(const Listing& listing, const std::string& target) {
    const std::int64_t page = number_in(target, "pn", 1);
    // Like the collection, a set page_size overrides the asked size without the 1..100 clamp.
    const std::int64_t size = listing.page_size.value_or(std::clamp<std::int64_t>(number_in(target, "ps", 30), 1, 100));
    if (auto it = listing.page_answers.find(page); it != listing.page_answers.end()) return it->second;
    const std::string total = std::to_string(listing.count.value_or(std::ssize(listing.bvids)));
    return json_answer(R"({"code":0,"message":"0","ttl":1,"data":{"aids":[],"page":{"num":)" + std::to_string(page) +
                       R"(,"size":)" + std::to_string(size) + R"(,"total":)" + total + R"(},"archives":)" +
                       archives_page(listing, query_value(target, "sort") != "asc", page, size) + "}}");
}

FakeService::Answer watch_later_answer(const Listing& listing, const RecordedRequest& request) {
    // The login check comes before the override, so a page_answers entry for page 1 only ever
    // reaches requests that carry a SESSDATA cookie.
    if (request.header("Cookie").find("SESSDATA=") == std::string::npos) {
        return json_answer(R"({"code":-101,"message":"账号未登录","ttl":1})");
    }
    if (auto it = listing.page_answers.find(1); it != listing.page_answers.end()) return it->second;
    std::string entries;
    // The whole list goes out in one answer, with no paging parameters read.
    for (std::size_t i = 0; i < listing.bvids.size(); ++i) entries += (i ? "," : "") + archive(listing, i);
    return json_answer(R"({"code":0,"message":"0","ttl":1,"data":{"count":)" + std::to_string(listing.bvids.size()) +
                       R"(,"list":[)" + entries + "]}}");
}

}  // namespace

ListingFixture::ListingFixture(FakeService& service) : service_(service) {
    // Only the fixture owns the state. The service's handlers hold weak references, so destroying
    // the fixture frees the listings while the handlers stay registered and answer -404.
    std::weak_ptr<Shared> shared = shared_;
    service_.handle("GET", kSpacePath, space_handler());
    service_.handle("GET", kFavouritesPath, [shared](const RecordedRequest& request) {
        auto state = shared.lock();
        if (!state) return kNotFound;
        std::lock_guard lock(state->mutex);
        // A missing media_id gives -1, which only matches a list served under id -1.
        const std::int64_t id = number_in(request.target, "media_id", -1);
        auto it = state->favourites.find(id);
        return it == state->favourites.end() ? kNotFound : favourites_page(id, it->second, request.target);
    });
    service_.handle("GET", kCollectionPath, [shared](const RecordedRequest& request) {
        auto state = shared.lock();
        if (!state) return kNotFound;
        std::lock_guard lock(state->mutex);
        const std::int64_t id = number_in(request.target, "season_id", -1);
        auto it = state->collections.find(id);
        return it == state->collections.end() ? kNotFound : collection_page(id, it->second, request.target);
    });
    service_.handle("GET", kSeriesPath, [shared](const RecordedRequest& request) {
        auto state = shared.lock();
        if (!state) return kNotFound;
        std::lock_guard lock(state->mutex);
        auto it = state->series.find(number_in(request.target, "series_id", -1));
        return it == state->series.end() ? kNotFound : series_page(it->second, request.target);
    });
    service_.handle("GET", kWatchLaterPath, [shared](const RecordedRequest& request) {
        auto state = shared.lock();
        if (!state) return kNotFound;
        std::lock_guard lock(state->mutex);
        return state->watch_later ? watch_later_answer(*state->watch_later, request) : kNotFound;
    });
}

FakeService::Handler ListingFixture::space_handler() const {
    // Each call makes a new closure over the same state, so it can be registered at other paths
    // and behaves like the one at kSpacePath.
    return [shared = std::weak_ptr(shared_)](const RecordedRequest& request) {
        auto state = shared.lock();
        if (!state) return kNotFound;
        std::lock_guard lock(state->mutex);
        auto it = state->spaces.find(number_in(request.target, "mid", -1));
        return it == state->spaces.end() ? kNotFound : space_page(it->second, request.target);
    };
}

void ListingFixture::serve_space(std::int64_t mid, Listing listing) {
    std::lock_guard lock(shared_->mutex);
    // Serving the same id again replaces the earlier listing. The lock keeps a handler that is
    // building a page from reading a half-assigned listing.
    shared_->spaces[mid] = std::move(listing);
}

void ListingFixture::serve_favourites(std::int64_t list_id, Listing listing) {
    std::lock_guard lock(shared_->mutex);
    shared_->favourites[list_id] = std::move(listing);
}

void ListingFixture::serve_collection(std::int64_t season_id, Listing listing) {
    std::lock_guard lock(shared_->mutex);
    shared_->collections[season_id] = std::move(listing);
}

void ListingFixture::serve_series(std::int64_t series_id, Listing listing) {
    std::lock_guard lock(shared_->mutex);
    shared_->series[series_id] = std::move(listing);
}

void ListingFixture::serve_watch_later(Listing listing) {
    std::lock_guard lock(shared_->mutex);
    // Only one watch-later list exists; each call replaces the previous one.
    shared_->watch_later = std::move(listing);
}

void serve_short_link(FakeService& service, const std::string& code, const std::string& target) {
    service.answer("GET", "/" + code, {.status = 302, .headers = {{"Location", target}}});
}

std::vector<std::string> ListingFixture::asked(const std::string& path, const std::string& key) const {
    std::vector<std::string> values;
    // Matches on the path alone, in the service's recorded order, whatever the query or method of
    // each request.
    for (const RecordedRequest& request : service_.requests()) {
        if (request.path() == path) values.push_back(query_value(request.target, key));
    }
    return values;
}

std::string numbered_bvid(int number) {
    char text[16];
    // %07d pads to seven digits, so 42 gives BV1Sp0000042. Numbers above 9999999 take more digits.
    std::snprintf(text, sizeof text, "BV1Sp%07d", number);
    return text;
}

std::vector<std::string> numbered_bvids(int first, int last) {
    std::vector<std::string> bvids;
    // Both bounds are included; first greater than last gives an empty list.
    for (int n = first; n <= last; ++n) bvids.push_back(numbered_bvid(n));
    return bvids;
}

void serve_listed_videos(VideoFixture& fixture, FakeService& service, const std::vector<std::string>& bvids,
                         long long first_cid) {
    // Each video takes the next cid: from 70001, the third video gets 70003.
    long long cid = first_cid;
    for (const std::string& bvid : bvids) {
        fixture.serve_details(bvid, demo_details_answer({.bvid = bvid,
                                                         .title = "视频 " + bvid,
                                                         .parts = {"正片"},
                                                         .first_cid = cid++},
                                                        service.base_url()));
    }
}

std::string percent_decoded(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            out += ' ';
        } else if (value[i] == '%' && i + 2 < value.size()) {
            // Decodes one byte at a time, so %E4%B8%AD yields the three UTF-8 bytes of 中.
            out += static_cast<char>(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

}  // namespace velmora
