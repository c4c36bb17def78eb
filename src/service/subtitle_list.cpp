/*
 * Reads a part's subtitle tracks and view points from the signed player endpoint, then fetches a
 * track's document on demand. read_player_info fills PlayerInfo from one answer and resolves each
 * track's address against the API host. fetch_subtitle reads a track with the page headers and no
 * session.
 */
#include "service/subtitle_list.h"

#include "foundation/text.h"
#include "net/http_fetch.h"
#include "service/decimal.h"

namespace velmora {
namespace {

// The list gives its addresses without a scheme ("//host/path"), or, on a test server, as a path.
std::string resolved(const std::string& url, const std::string& api) {
    if (url.starts_with("https://") || url.starts_with("http://")) return url;
    // A scheme-less address takes the API host's scheme, the text before its first "//". A path
    // joins the whole API host. Anything else becomes empty, which fetch_subtitle treats as no
    // document.
    if (url.starts_with("//")) return api.substr(0, api.find("//")) + url;
    if (url.starts_with("/")) return api + url;
    return {};
}

}  // namespace

PlayerInfo read_player_info(const ServiceHosts& hosts, const std::string& bvid, const std::string& cid,
                            const std::string& cookies, ServiceGate& gate) {
    PlayerInfo info;
    // read stays false here and for an answer whose code is not 0, so callers can tell an unread
    // part from one without subtitles.
    if (hosts.form != ApiForm::Current) return info;
    const ApiAnswer answer = gate.call(
        hosts, {.path = "/x/player/wbi/v2", .params = {{"bvid", bvid}, {"cid", cid}}, .sign = true, .cookies = cookies});
    const Json& json = answer.json;
    if (json.serialize_at("code") != "0") return info;
    info.read = true;
    const std::size_t count = json.count("data.subtitle.subtitles");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string at = "data.subtitle.subtitles[" + std::to_string(i) + "]";
        SubtitleTrack track;
        track.language = json.get_text(at + ".lan");
        track.url = resolved(json.get_text(at + ".subtitle_url"), hosts.api);
        // type 1 marks speech recognition; its tags begin "ai-" as well.
        track.ai = json.serialize_at(at + ".type") == "1" || track.language.starts_with("ai-");
        // Tracks without a language tag are dropped.
        if (!track.language.empty()) info.subtitles.push_back(std::move(track));
    }
    // Each point is a stretch in seconds ("from", "to") with its title ("content").
    const std::size_t points = json.count("data.view_points");
    for (std::size_t i = 0; i < points; ++i) {
        const std::string at = "data.view_points[" + std::to_string(i) + "]";
        const std::int64_t from = seconds_to_ms(json.serialize_at(at + ".from"));
        const std::int64_t to = seconds_to_ms(json.serialize_at(at + ".to"));
        // A point with a negative start, or whose end is not after its start, is skipped.
        if (from < 0 || to <= from) continue;
        info.view_points.push_back({from, to, json.get_text(at + ".content")});
    }
    return info;
}

std::string fetch_subtitle(const SubtitleTrack& track, const ServiceHosts& hosts) {
    if (track.url.empty()) return {};
    FetchOptions options;
    options.extra_headers = page_request_headers(hosts);
    return http_fetch(track.url, options);
}

}  // namespace velmora
