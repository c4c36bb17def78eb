/*
 * Reads a PGC season through the season endpoint, or first through the media-review endpoint for
 * an "md" reference. It rebuilds the answer as a video details document, whose "pages" are the
 * season's episodes, so the rest of the program can treat the season as one video. ask picks the
 * route: in the current form, the gate's call; in the original form, a direct fetch with page
 * headers. An episode's stream list is asked through the gate's stream_list under a key that names
 * everything the answer depends on. It is then rewrapped so that "result" stands as "data", as in
 * a video's stream answer. Clip marks are read from that rewrapped answer.
 */
#include "service/pgc_season.h"

#include <algorithm>
#include <cctype>

#include "foundation/text.h"
#include "net/http_text.h"
#include "service/decimal.h"

namespace velmora {
namespace {

constexpr std::string_view kSeasonPath = "/pgc/view/web/season";
constexpr std::string_view kMediaPath = "/pgc/review/user";
constexpr std::string_view kStreamPath = "/pgc/player/web/playurl";

bool all_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The prefix (either case) followed by a number of at most 15 digits, as the links carry them.
bool has_prefix(std::string_view text, std::string_view prefix) {
    // For example, "EP12345" passes, since "ep" is lowered and "12345" is digits. "ep" alone fails
    // (no digits), and "ss" followed by 16 digits fails the length bound.
    return text.size() > prefix.size() && text.size() <= prefix.size() + 15 &&
           ascii_lowered(text.substr(0, prefix.size())) == prefix && all_digits(text.substr(prefix.size()));
}

ApiAnswer ask(const ServiceHosts& hosts, ServiceGate& gate, const std::string& cookies, std::string_view path,
              const QueryParams& params, bool paced) {
    // In the current form, the request goes through the gate, with paced deciding whether it waits
    // its turn. In the original form, it is a plain query fetched directly.
    if (hosts.form == ApiForm::Current) {
        return gate.call(hosts, {.path = std::string(path), .params = params, .paced = paced, .cookies = cookies});
    }
    const std::string query = plain_query(params);
    // A modifiable copy, because the fetch takes a pointer. No cookie jar is passed at all when
    // there is no session.
    std::string jar = cookies;
    return fetch_answer(hosts.api + std::string(path) + (query.empty() ? "" : "?" + query),
                        {.cookies = jar.empty() ? nullptr : &jar, .extra_headers = page_request_headers(hosts)});
}

bool answered_zero(const Json& answer) {
    return answer.serialize_at("code") == "0";
}

// The service's code and message of a refusal; empty when nothing (or nothing readable) came.
std::string refusal_of(const Json& answer) {
    // An absent, null or zero code is not a refusal. For example, code -10403 with message "x"
    // gives "-10403 x", and a code with no message gives the code alone.
    const std::string code = answer.serialize_at("code");
    if (code.empty() || code == "null" || code == "0") return {};
    const std::string message = answer.get_text("message");
    return message.empty() ? code : code + " " + message;
}

// The kinds of show the season answer numbers.
std::string kind_name(std::string_view type) {
    // The type is compared as its serialised JSON text. Any number not listed, including an absent
    // type, gives the general "影视".
    if (type == "1") return "番剧";
    if (type == "2") return "电影";
    if (type == "3") return "纪录片";
    if (type == "4") return "国创";
    if (type == "5") return "电视剧";
    if (type == "7") return "综艺";
    return "影视";
}

// An episode's own title; a bare number (its place in the season) reads "第N话", a film's "正片" as it is.
std::string episode_title(const Json& answer, const std::string& at) {
    const std::string long_title = trim_blanks(answer.get_text(at + ".long_title"));
    if (!long_title.empty()) return long_title;
    const std::string title = trim_blanks(answer.get_text(at + ".title"));
    // A title such as "3" becomes "第3话". A non-numeric title such as "正片" stays as it is, and both
    // fields empty give an empty part.
    return all_digits(title) ? "第" + title + "话" : title;
}

std::string number_or_zero(const Json& answer, const std::string& at) {
    const std::string text = answer.get_text(at);
    // Negative, fractional or absent values all become "0", so the text can be placed unquoted in
    // the JSON built below.
    return all_digits(text) ? text : "0";
}

// The details document of the season answer's result.
std::string season_details(const Json& answer) {
    const std::string season_id = answer.get_text("result.season_id");
    std::string pages;
    // Only "result.episodes" is read, so sections outside it never become pages. Pages are
    // numbered from 1 in the answer's order.
    const std::size_t episodes = answer.count("result.episodes");
    for (std::size_t i = 0; i < episodes; ++i) {
        const std::string at = "result.episodes[" + std::to_string(i) + "]";
        if (i > 0) pages += ",";
        pages +=
            "{\"cid\":" + json_quoted(answer.get_text(at + ".cid")) + ",\"page\":" + std::to_string(i + 1) +
            ",\"part\":" + json_quoted(episode_title(answer, at)) +
            ",\"duration\":" + std::to_string(to_integer(number_or_zero(answer, at + ".duration")) / 1000) +
            ",\"ep_id\":" + json_quoted(answer.get_text(at + ".id")) +
            ",\"bvid\":" + json_quoted(answer.get_text(at + ".bvid")) +
            // The episode's own picture stands where a video's part has its first frame.
            ",\"first_frame\":" + json_quoted(answer.get_text(at + ".cover")) +
            ",\"pub_time\":" + number_or_zero(answer, at + ".pub_time") + "}";
    }
    // The season number, prefixed "ss", stands as the bvid, so the season is keyed like one video.
    // The aid and pubdate come from the first episode. With no episodes, these read as empty and
    // "0", and "videos" is 0.
    return "{\"code\":0,\"message\":\"0\",\"data\":{\"bvid\":" + json_quoted("ss" + season_id) +
           ",\"pgc_season_id\":" + json_quoted(season_id) +
           ",\"aid\":" + json_quoted(answer.get_text("result.episodes[0].aid")) +
           ",\"title\":" + json_quoted(answer.get_text("result.title")) +
           ",\"tname\":" + json_quoted(kind_name(answer.serialize_at("result.type"))) +
           ",\"desc\":" + json_quoted(answer.get_text("result.evaluate")) +
           ",\"pic\":" + json_quoted(answer.get_text("result.cover")) +
           ",\"pubdate\":" + number_or_zero(answer, "result.episodes[0].pub_time") +
           ",\"videos\":" + std::to_string(episodes) +
           ",\"owner\":{\"mid\":" + json_quoted(answer.get_text("result.up_info.mid")) +
           ",\"name\":" + json_quoted(answer.get_text("result.up_info.uname")) +
           ",\"face\":" + json_quoted(answer.get_text("result.up_info.avatar")) + "},\"pages\":[" + pages +
           "]}}";
}

}  // namespace

bool is_season_reference(std::string_view text) {
    return has_prefix(text, "ep") || has_prefix(text, "ss") || has_prefix(text, "md");
}

bool is_episode_key(std::string_view text) {
    return has_prefix(text, "ep");
}

SeasonDocument read_season(std::string_view reference, const ServiceHosts& hosts, ServiceGate& gate,
                           const std::string& cookies) {
    SeasonDocument read;
    // Anything that is not ep, ss or md followed by digits gives an empty, unreadable document
    // with no refusal, and nothing is asked.
    if (!is_season_reference(reference)) return read;
    const std::string kind = ascii_lowered(reference.substr(0, 2));
    std::string number(reference.substr(2));
    // An "md" reference costs one extra paced request, which maps the media entry to its season
    // number. The season is then asked by season_id.
    if (kind == "md") {
        const Json media = ask(hosts, gate, cookies, kMediaPath, {{"media_id", number}}, true).json;
        number = media.get_text("result.media.season_id");
        // A zero code without a numeric season_id also stops here. refusal_of then returns an
        // empty refusal.
        if (!answered_zero(media) || !all_digits(number)) {
            read.refusal = refusal_of(media);
            return read;
        }
    }
    const Json answer =
        ask(hosts, gate, cookies, kSeasonPath, {{kind == "ep" ? "ep_id" : "season_id", number}}, true).json;
    // An "ep" reference is sent as ep_id; "ss" and a resolved "md" are sent as season_id. The
    // answer must carry a numeric season_id to be used.
    if (!answered_zero(answer) || !all_digits(answer.get_text("result.season_id"))) {
        read.refusal = refusal_of(answer);
        return read;
    }
    read.season.text = season_details(answer);
    // readable reflects whether the built text parses. That text holds only values from the
    // answer, each quoted or limited to digits.
    read.season.readable = read.season.document.parse(read.season.text);
    return read;
}

std::vector<std::string> episode_keys(const Json& season_document) {
    std::vector<std::string> keys;
    const std::size_t pages = season_document.count("data.pages");
    for (std::size_t i = 0; i < pages; ++i) {
        const std::string id = season_document.get_text("data.pages[" + std::to_string(i) + "].ep_id");
        // Pages whose ep_id is not all digits are skipped, so the keys can be shorter than the
        // page list.
        if (all_digits(id)) keys.push_back("ep" + id);
    }
    return keys;
}

std::vector<Chapter> episode_clip_marks(const Json& streams_answer) {
    std::vector<Chapter> marks;
    const std::size_t count = streams_answer.count("data.clip_info_list");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string at = "data.clip_info_list[" + std::to_string(i) + "]";
        const std::string type = streams_answer.get_text(at + ".clipType");
        // Only opening and ending clips get a title. Every other clip type yields null and is
        // skipped.
        const char* title = type == "CLIP_TYPE_OP" ? "片头" : type == "CLIP_TYPE_ED" ? "片尾" : nullptr;
        const std::int64_t start = seconds_to_ms(streams_answer.serialize_at(at + ".start"));
        const std::int64_t end = seconds_to_ms(streams_answer.serialize_at(at + ".end"));
        // A mark is kept only when its start is not negative and its end comes after its start,
        // which drops empty or reversed stretches.
        if (title != nullptr && start >= 0 && end > start) marks.push_back({start, end, title});
    }
    return marks;
}

namespace {

ApiAnswer ask_episode_streams(const ServiceHosts& hosts, const std::string& episode_id,
                              const std::string& cid, bool apart, const std::string& cookies, ServiceGate& gate) {
    QueryParams params{{"ep_id", episode_id}, {"cid", cid}};
    // DASH asks for every quality at once (qn 0, fourk 1). A single file asks for fnval 1 alone.
    if (apart) {
        // fnval 4048 asks for DASH with HDR, 4K, Dolby, 8K and AV1 at once; the original form plain DASH.
        params.insert(params.end(), {{"qn", "0"},
                                     {"fnval", hosts.form == ApiForm::Current ? "4048" : "16"},
                                     {"fnver", "0"},
                                     {"fourk", "1"}});
    } else {
        params.emplace_back("fnval", "1");
    }
    // Not paced: stream lists are asked without waiting a turn, unlike the season reads.
    ApiAnswer asked = ask(hosts, gate, cookies, kStreamPath, params, false);
    const Json& answer = asked.json;
    const bool ok = answered_zero(answer);
    Json read;
    const std::string result = answer.serialize_at("result");
    // The answer is rebuilt so that a refusal such as {"code":-10403,"message":"x"} becomes
    // {"code":-10403,"message":"-10403 x","data":null}. A missing code becomes null.
    read.parse("{\"code\":" +
               (answer.serialize_at("code").empty() ? std::string("null") : answer.serialize_at("code")) +
               ",\"message\":" + json_quoted(ok ? "0" : refusal_of(answer)) +
               ",\"data\":" + (result.empty() ? std::string("null") : result) + "}");
    asked.json = std::move(read);
    return asked;
}

}  // namespace

ApiAnswer request_episode_streams(const ServiceHosts& hosts, const std::string& episode_id,
                                  const std::string& cid, bool apart, const std::string& cookies, ServiceGate& gate,
                                  bool fresh) {
    // The key holds everything the answer depends on: DASH or file, the form, the API host, the
    // episode, the cid, and, after a newline, the cookies. Different sessions therefore never
    // share a kept answer.
    const std::string key = std::string(apart ? "episode-dash " : "episode-file ") +
                            (hosts.form == ApiForm::Current ? "current " : "original ") + hosts.api + " " + episode_id +
                            " " + cid + "\n" + cookies;
    // The lambda captures by reference. It is what the gate runs when no kept answer is used, or
    // when fresh asks anew.
    return gate.stream_list(key, fresh,
                            [&] { return ask_episode_streams(hosts, episode_id, cid, apart, cookies, gate); });
}

}  // namespace velmora
