#include "service/subtitle_list.h"

#include "foundation/text.h"
#include "net/http_fetch.h"

namespace velmora {
namespace {

// The list gives its addresses without a scheme ("//host/path"), or, on a test server, as a path.
std::string resolved(const std::string& url, const std::string& api) {
    if (url.starts_with("https://") || url.starts_with("http://")) return url;
    if (url.starts_with("//")) return api.substr(0, api.find("//")) + url;
    if (url.starts_with("/")) return api + url;
    return {};
}

}  // namespace

std::vector<SubtitleTrack> list_subtitles(const ServiceHosts& hosts, const std::string& bvid,
                                          const std::string& cid, const std::string& cookies, ServiceGate& gate,
                                          bool* read) {
    std::vector<SubtitleTrack> tracks;
    if (read) *read = false;
    if (hosts.form != ApiForm::Current) return tracks;
    const ApiAnswer answer = gate.call(
        hosts, {.path = "/x/player/wbi/v2", .params = {{"bvid", bvid}, {"cid", cid}}, .sign = true, .cookies = cookies});
    if (answer.json.serialize_at("code") != "0") return tracks;
    if (read) *read = true;
    const std::size_t count = answer.json.count("data.subtitle.subtitles");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string at = "data.subtitle.subtitles[" + std::to_string(i) + "]";
        SubtitleTrack track;
        track.language = answer.json.get_text(at + ".lan");
        track.url = resolved(answer.json.get_text(at + ".subtitle_url"), hosts.api);
        // type 1 marks speech recognition; its tags begin "ai-" as well.
        track.ai = answer.json.serialize_at(at + ".type") == "1" || track.language.starts_with("ai-");
        if (!track.language.empty()) tracks.push_back(std::move(track));
    }
    return tracks;
}

std::string fetch_subtitle(const SubtitleTrack& track, const ServiceHosts& hosts) {
    if (track.url.empty()) return {};
    FetchOptions options;
    options.extra_headers = page_request_headers(hosts);
    return http_fetch(track.url, options);
}

}  // namespace velmora
