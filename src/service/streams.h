#pragma once
// The streams of a video part, from which the user picks the one to download.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "net/service_hosts.h"
#include "service/service_gate.h"

namespace velmora {

// "80" gives "高清 1080P"; a code not in the form's table, or written differently (" 80", "080"), gives
// "无法识别". The current form knows the codes of today's higher qualities too (126 Dolby Vision, 127 8K).
std::string quality_label(std::string_view code, ApiForm form);

// The original stream-list request that lists picture and sound apart, for the part's cid, the video's BV
// identifier and its numeric id, on the API host given.
std::string separate_streams_address(const std::string& api, const std::string& cid, const std::string& bvid,
                                     const std::string& aid);

// The part's stream list with picture and sound apart, asked in the hosts' form with the session cookies
// (also when empty): the original request, or today's signed one that offers HDR, 4K, 8K, Dolby and AV1.
Json request_stream_list(const ServiceHosts& hosts, const std::string& cid, const std::string& bvid,
                         const std::string& aid, const std::string& cookies, ServiceGate& gate);

// The codings a picture stream may have, in the order of 下拉框_默认编码 (the original form offers the first
// two).
enum class Coding { Avc, Hevc, Av1 };
// What a stream's "codecs" text says: "avc..." H.264, "av01..." AV1 (only in the current form), else H.265.
Coding coding_of(std::string_view codecs, ApiForm form);

// One picture stream as the user picks it: "<label> H.264" with the quality code as data, "<label> H.265"
// with the code + 1000, "<label> AV1" with the code + 2000.
struct StreamSource {
    std::string label;
    std::int64_t data = 0;
};
// The quality code and coding a source's data stands for.
struct StreamChoice {
    std::int64_t quality = 0;
    Coding coding = Coding::Avc;
};
StreamChoice decode_stream_data(std::int64_t data);
// The label a source's data stands for, as the details page lists it: "高清 1080P H.265".
std::string stream_data_label(std::int64_t data, ApiForm form);

// The sources of a stream-list answer, in answer order.
std::vector<StreamSource> stream_sources(const Json& answer, ApiForm form);

// Asks for the part's streams; empty when the request failed.
std::vector<StreamSource> list_stream_sources(const ServiceHosts& hosts, const std::string& cid,
                                              const std::string& bvid, const std::string& aid,
                                              const std::string& cookies, ServiceGate& gate);

// The best picture stream of a current-form answer for the choice: of that quality and coding when there is
// one, else (quality 0) the highest quality in the coding, else the first stream. Empty when the list has
// none.
std::string best_picture_address(const Json& answer, const StreamChoice& choice);
// The best sound of a current-form answer: Hi-Res, then Dolby, then the highest of 192K, 132K and 64K.
std::string best_sound_address(const Json& answer);

}  // namespace velmora
