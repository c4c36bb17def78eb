#include "service/streams.h"

#include <array>
#include <utility>

#include "foundation/json.h"
#include "foundation/text.h"
#include "net/http_fetch.h"
#include "service/decimal.h"

namespace velmora {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kQualities{{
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
}};

// Values from answers go into a query: anything but unreserved characters is escaped, so they cannot add
// keys.
std::string query_value(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace

std::string quality_label(std::string_view code) {
    for (const auto& [known, label] : kQualities) {
        if (known == code) return std::string(label);
    }
    return "无法识别";
}

std::string separate_streams_address(const std::string& api, const std::string& cid, const std::string& bvid,
                                     const std::string& aid) {
    return api + "/x/player/playurl?cid=" + query_value(cid) +
           "&qn=80&otype=json&fourk=1&fnver=0&fnval=16&bvid=" + query_value(bvid) +
           "&avid=" + query_value(aid);
}

std::vector<StreamSource> list_stream_sources(const std::string& api, const std::string& cid,
                                              const std::string& bvid, const std::string& aid,
                                              const std::string& cookies) {
    std::string jar = cookies;
    Json answer;
    answer.parse(utf8_to_text(http_fetch(separate_streams_address(api, cid, bvid, aid), {.cookies = &jar})));

    std::vector<StreamSource> sources;
    const std::size_t streams = answer.count("data.dash.video");
    for (std::size_t i = 0; i < streams; ++i) {
        const std::string at = "data.dash.video[" + std::to_string(i) + "]";
        const std::string code = answer.get_object(at + ".id").serialize();
        const bool avc = answer.get_text(at + ".codecs").substr(0, 3) == "avc";
        sources.push_back({quality_label(code) + (avc ? " H.264" : " H.265"), to_integer(code) + (avc ? 0 : 1000)});
    }
    return sources;
}

}  // namespace velmora
