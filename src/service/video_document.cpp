/*
 * Reads a video's details document. It tries the state embedded in the video's page on the main
 * site first, and asks the details endpoint only when that read fails or describes another video.
 * Both readers fill the same VideoDocument, so the endpoint's answer overwrites whatever the page
 * left.
 */
#include "service/video_document.h"

#include <algorithm>
#include <cctype>

#include "foundation/regex.h"
#include "foundation/text.h"
#include "net/http_fetch.h"
#include "net/service_hosts.h"

namespace velmora {
namespace {

bool plain_identifier(const std::string& bvid) {
    // isalnum on the unsigned char lets through letters and digits only. An empty identifier is
    // refused too.
    return !bvid.empty() &&
           std::all_of(bvid.begin(), bvid.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

// The page embeds its state on one line: window.__INITIAL_STATE__={...};(function(){...}());
bool read_page_state(const std::string& bvid, const ServiceHosts& hosts, VideoDocument& video) {
    const std::string page = utf8_to_text(http_read(hosts.main_site + "/video/" + bvid));
    Regex state_line;
    state_line.execute("window.__INITIAL_STATE__=.+function()", page);
    // Exactly one matching line is required; none or several leave the page unread.
    if (state_line.count() != 1) return false;
    std::string state = replace_pairs(state_line.match_text(1), {{"window.__INITIAL_STATE__=", std::nullopt},
                                                                 {";(function", std::nullopt}});
    state = replace_pairs(state, {{"videoData", "data"}});
    video.document.parse(state);
    video.text = std::move(state);
    // The text and document are kept even when the ids differ, and read_details_endpoint then
    // replaces them.
    return video.document.get_text("data.bvid") == bvid;
}

bool read_details_endpoint(const std::string& bvid, const ServiceHosts& hosts, ServiceGate& gate,
                           const std::string& cookies, VideoDocument& video) {
    // The identifier goes into the original form's address unescaped; read_video_document gets
    // here only for letters and digits.
    ApiAnswer answer =
        hosts.form == ApiForm::Current
            ? gate.call(hosts,
                        {.path = "/x/web-interface/view", .params = {{"bvid", bvid}}, .paced = true, .cookies = cookies})
            : fetch_answer(hosts.api + "/x/web-interface/view?bvid=" + bvid);
    video.text = std::move(answer.text);
    video.document = std::move(answer.json);
    video.error = answer.error;
    video.status = answer.status;
    return video.document.get_text("message") != "请求被拦截" && video.document.serialize_at("code") == "0";
}

}  // namespace

std::string find_bv_identifier(std::string_view text) {
    Regex identifier;
    identifier.execute("BV[0-9a-zA-Z]{10}", text);
    if (identifier.count() < 1) return {};
    std::string first = identifier.match_text(1);
    // Only the first match counts, and the length check confirms "BV" plus ten characters.
    return first.size() == 12 ? first : std::string();
}

VideoDocument read_video_document(const std::string& bvid, const ServiceHosts& hosts, ServiceGate& gate,
                                  const std::string& cookies) {
    VideoDocument video;
    if (!plain_identifier(bvid)) return video;
    if (hosts.form == ApiForm::Current) gate.pace(hosts);
    video.readable = read_page_state(bvid, hosts, video) || read_details_endpoint(bvid, hosts, gate, cookies, video);
    return video;
}

}  // namespace velmora
