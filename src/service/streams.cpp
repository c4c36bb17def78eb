/*
 * Turns a part's stream-list answer into the choices the user sees, and a choice into download
 * addresses. request_stream_list asks in the hosts' form through the gate's kept answers.
 * stream_sources labels each picture stream and packs its quality code and coding into one
 * integer, which decode_stream_data and stream_data_label unpack. For a download,
 * best_picture_addresses and best_sound_addresses pick streams from the same answer, and
 * stream_addresses gathers each stream's addresses with peer CDN hosts last. The order of the
 * quality and coding tables is part of this contract.
 */
#include "service/streams.h"

#include <algorithm>
#include <array>
#include <utility>

#include "foundation/text.h"
#include "net/http_fetch.h"
#include "net/url_parts.h"
#include "service/decimal.h"

namespace velmora {
namespace {

// Codes with their labels, searched from the start: the first kOriginalQualities entries form the
// original form's table, so new codes go at the end, never before them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kQualities{{
    {"6", "清晰 240P"},
    {"16", "清晰 360P"},
    {"32", "清晰 480P"},
    {"64", "高清 720P"},
    {"74", "高清 720P60"},
    {"80", "高清 1080P"},
    {"112", "高清 1080P+"},
    {"116", "高清 1080P60"},
    {"120", "超清 4K"},
    {"125", "超清 HDR"},
    // Only the current form asks for these.
    {"126", "超清 杜比视界"},
    {"127", "超清 8K"},
    {"100", "高清 智能修复"},
    {"129", "超清 HDR Vivid"},
}};
// With 10, code "126" is unknown in the original form but labelled in the current one.
constexpr std::size_t kOriginalQualities = 10;

// Hi-Res (FLAC, 30251) and Dolby (30250) sound come apart from the plain sound streams.
constexpr std::array<std::string_view, 2> kSpecialSounds{"data.dash.flac.audio", "data.dash.dolby.audio[0]"};

// Indexed by the Coding value, so its order must follow the enum: Avc, Hevc, Av1.
constexpr std::array<std::string_view, 3> kCodingSuffixes{" H.264", " H.265", " AV1"};

// element("data.dash.video", 2) gives "data.dash.video[2]", the path form the Json calls here
// take.
std::string element(std::string_view array, std::size_t index) {
    return std::string(array) + "[" + std::to_string(index) + "]";
}

}  // namespace

std::string answer_quality_label(const Json& answer, std::string_view code, ApiForm form) {
    std::string label = quality_label(code, form);
    if (label != "无法识别") return label;
    // A quality newer than this program: the answer names it itself.
    const std::size_t known = answer.count("data.accept_quality");
    for (std::size_t i = 0; i < known; ++i) {
        // Each accept_quality entry's serialized text is compared with the code, and the name is
        // read at the same index of accept_description, so the two arrays must line up. An empty
        // name keeps the search going; if nothing is found, the unknown label comes back.
        if (answer.serialize_at(element("data.accept_quality", i)) != code) continue;
        if (std::string own = answer.get_text(element("data.accept_description", i)); !own.empty()) return own;
    }
    return label;
}

std::string quality_label(std::string_view code, ApiForm form) {
    // Only the search range depends on the form. An unknown code gives the fixed unknown label,
    // and answer_quality_label tests for it by value.
    const std::size_t known = form == ApiForm::Current ? kQualities.size() : kOriginalQualities;
    for (std::size_t i = 0; i < known; ++i) {
        if (kQualities[i].first == code) return std::string(kQualities[i].second);
    }
    return "无法识别";
}

std::string separate_streams_address(const std::string& api, const std::string& cid, const std::string& bvid,
                                     const std::string& aid) {
    // Values from answers go into the query escaped, so they cannot add keys.
    return api + "/x/player/playurl?cid=" + percent_encoded(cid) +
           "&qn=80&otype=json&fourk=1&fnver=0&fnval=16&bvid=" + percent_encoded(bvid) +
           "&avid=" + percent_encoded(aid);
}

namespace {

ApiAnswer ask_stream_list(const ServiceHosts& hosts, const std::string& cid, const std::string& bvid,
                          const std::string& aid, const std::string& cookies, ServiceGate& gate) {
    if (hosts.form == ApiForm::Current) {
        // fnval 4048 asks for DASH with HDR, 4K, Dolby sound, Dolby Vision, 8K and AV1 at once.
        QueryParams params{{"avid", aid}, {"bvid", bvid}, {"cid", cid},   {"qn", "0"},
                           {"fnval", "4048"}, {"fnver", "0"}, {"fourk", "1"}};
        // A visitor is offered the trial of the higher qualities the web player gives it.
        if (cookies.find("SESSDATA=") == std::string::npos) params.emplace_back("try_look", "1");
        return gate.call(hosts, {.path = "/x/player/wbi/playurl", .params = params, .sign = true, .cookies = cookies});
    }
    // fetch_answer takes the jar by pointer, so a local copy keeps the caller's const cookies out
    // of its reach.
    std::string jar = cookies;
    return fetch_answer(separate_streams_address(hosts.api, cid, bvid, aid), {.cookies = &jar});
}

}  // namespace

ApiAnswer request_stream_list(const ServiceHosts& hosts, const std::string& cid, const std::string& bvid,
                              const std::string& aid, const std::string& cookies, ServiceGate& gate, bool fresh) {
    // The key separates the forms, the API host, the three ids and the cookies, so an answer kept
    // for one session or form is not handed to another.
    const std::string key = (hosts.form == ApiForm::Current ? "dash " : "dash-original ") + hosts.api + " " + cid +
                            " " + bvid + " " + aid + "\n" + cookies;
    // The lambda captures the arguments by reference, so the gate has to run it before stream_list
    // returns.
    return gate.stream_list(key, fresh, [&] { return ask_stream_list(hosts, cid, bvid, aid, cookies, gate); });
}

Coding coding_of(std::string_view codecs, ApiForm form) {
    // substr clamps to the text's length, so a short or empty codecs text falls through to Hevc.
    // In the original form, "av01..." is read as Hevc too.
    if (codecs.substr(0, 3) == "avc") return Coding::Avc;
    if (form == ApiForm::Current && codecs.substr(0, 4) == "av01") return Coding::Av1;
    return Coding::Hevc;
}

StreamChoice decode_stream_data(std::int64_t data) {
    // Undoes the +1000 per coding step of stream_sources: 2120 gives 120 AV1, 1080 gives 80 H.265,
    // and 80 gives 80 H.264. This holds only while quality codes stay at or below 1000.
    if (data > 2000) return {data - 2000, Coding::Av1};
    if (data > 1000) return {data - 1000, Coding::Hevc};
    return {data, Coding::Avc};
}

std::string stream_data_label(std::int64_t data, ApiForm form) {
    const StreamChoice choice = decode_stream_data(data);
    // Example: 1116 in the current form decodes to 116 with H.265 and reads "高清 1080P60 H.265".
    return quality_label(std::to_string(choice.quality), form) +
           std::string(kCodingSuffixes[static_cast<std::size_t>(choice.coding)]);
}

std::vector<StreamSource> stream_sources(const Json& answer, ApiForm form) {
    std::vector<StreamSource> sources;
    const std::size_t streams = answer.count("data.dash.video");
    for (std::size_t i = 0; i < streams; ++i) {
        const std::string at = element("data.dash.video", i);
        // The id is kept as its serialized text so it matches the table and accept_quality as
        // written. A stream with id 116 and codecs "hev1..." gets data 1116.
        const std::string code = answer.get_object(at + ".id").serialize();
        const auto coding = static_cast<std::size_t>(coding_of(answer.get_text(at + ".codecs"), form));
        sources.push_back({answer_quality_label(answer, code, form) + std::string(kCodingSuffixes[coding]),
                           to_integer(code) + static_cast<std::int64_t>(coding) * 1000});
    }
    return sources;
}

std::vector<StreamSource> list_stream_sources(const ServiceHosts& hosts, const std::string& cid,
                                              const std::string& bvid, const std::string& aid,
                                              const std::string& cookies, ServiceGate& gate) {
    return stream_sources(request_stream_list(hosts, cid, bvid, aid, cookies, gate).json, hosts.form);
}

bool is_peer_cdn_address(std::string_view url) {
    const std::string host = url_host(url, true);
    // An explicit port shows as a colon in the host taken with the flag set, and counts as peer
    // CDN before any name is compared.
    if (host.find(':') != std::string::npos) return true;
    const std::string name = url_host(url);
    for (const std::string_view peer : {std::string_view("mcdn.bilivideo.cn"), std::string_view("szbdyd.com")}) {
        // The dot before the suffix stops a name that merely ends in the same letters from
        // matching.
        if (name == peer || name.ends_with("." + std::string(peer))) return true;
    }
    return false;
}

std::vector<std::string> stream_addresses(const Json& answer, const std::string& at) {
    std::vector<std::string> all;
    // Only the first own-address field that has text is taken.
    for (const char* own : {".baseUrl", ".base_url", ".url"}) {
        if (std::string url = answer.get_text(at + own); !url.empty()) {
            all.push_back(std::move(url));
            break;
        }
    }
    // Backups come from the first of the two fields that has any entries. Empty entries and
    // repeats of addresses already taken are skipped.
    for (const char* backups : {".backupUrl", ".backup_url"}) {
        const std::size_t count = answer.count(at + backups);
        for (std::size_t i = 0; i < count; ++i) {
            std::string url = answer.get_text(element(at + backups, i));
            if (!url.empty() && std::find(all.begin(), all.end(), url) == all.end()) all.push_back(std::move(url));
        }
        if (count != 0) break;
    }
    // stable_partition keeps the order within each group. With an own address on a peer host and
    // two plain backups, the result is backup one, backup two, then the own address.
    std::stable_partition(all.begin(), all.end(), [](const std::string& url) { return !is_peer_cdn_address(url); });
    return all;
}

std::vector<std::string> best_picture_addresses(const Json& answer, const StreamChoice& choice) {
    const std::size_t streams = answer.count("data.dash.video");
    std::string best;
    std::int64_t best_quality = -1;
    for (std::size_t i = 0; i < streams; ++i) {
        const std::string at = element("data.dash.video", i);
        // Streams of another coding are skipped. The codecs text is read the current form's way,
        // as these answers are current-form ones.
        if (coding_of(answer.get_text(at + ".codecs"), ApiForm::Current) != choice.coding) continue;
        const std::int64_t quality = to_integer(answer.serialize_at(at + ".id"));
        // The first stream in answer order with the exact quality wins at once. Quality 0 never
        // matches, so it always takes the highest.
        if (choice.quality != 0 && quality == choice.quality) return stream_addresses(answer, at);
        if (quality > best_quality) {
            best_quality = quality;
            best = at;
        }
    }
    // A quality missing from the list also falls back to the highest of its coding: 80 asked among
    // H.265 streams of 64 and 32 gives 64. With no stream in the coding, the first stream is used.
    return stream_addresses(answer, best.empty() ? "data.dash.video[0]" : best);
}

std::vector<std::string> best_sound_addresses(const Json& answer) {
    // Hi-Res is tried before Dolby, and a special sound counts only when it yields at least one
    // address.
    for (const std::string_view path : kSpecialSounds) {
        if (auto urls = stream_addresses(answer, std::string(path)); !urls.empty()) return urls;
    }
    // The plain sound codes grow with the quality: 30216 64K, 30232 132K, 30280 192K.
    std::string best;
    std::int64_t best_code = -1;
    const std::size_t count = answer.count("data.dash.audio");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string at = element("data.dash.audio", i);
        // The highest id wins: among 30216, 30280 and 30232 it picks 30280. An empty sound list
        // gives no addresses.
        if (const std::int64_t code = to_integer(answer.serialize_at(at + ".id")); code > best_code) {
            best_code = code;
            best = at;
        }
    }
    return best.empty() ? std::vector<std::string>{} : stream_addresses(answer, best);
}

}  // namespace velmora
