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
// "无法识别". The current form knows the codes of today's qualities too (100 AI-restored, 126 Dolby Vision,
// 127 8K, 129 HDR Vivid).
std::string quality_label(std::string_view code, ApiForm form);
// The label of a quality of a stream-list answer: quality_label's, else the answer's own name for the code
// (data.accept_description beside it in data.accept_quality), else "无法识别".
std::string answer_quality_label(const Json& answer, std::string_view code, ApiForm form);

// The original stream-list request that lists picture and sound apart, for the part's cid, the video's BV
// identifier and its numeric id, on the API host given.
std::string separate_streams_address(const std::string& api, const std::string& cid, const std::string& bvid,
                                     const std::string& aid);

// The part's stream list with picture and sound apart, asked in the hosts' form with the session cookies
// (also when empty): the original request, or today's signed one that offers HDR, 4K, 8K, Dolby and AV1. The
// gate's kept answer while its addresses last; fresh: asked anew.
ApiAnswer request_stream_list(const ServiceHosts& hosts, const std::string& cid, const std::string& bvid,
                              const std::string& aid, const std::string& cookies, ServiceGate& gate,
                              bool fresh = false);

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

// True for a host of the peer CDN, which often refuses or crawls: one with an explicit port, or under
// mcdn.bilivideo.cn or szbdyd.com.
bool is_peer_cdn_address(std::string_view url);
// Every address of the stream at the path ("data.dash.video[2]", "data.durl[0]"): its own (baseUrl, base_url
// or url), then its backups (backupUrl or backup_url), those on peer CDN hosts after the others. Empty when
// it has none.
std::vector<std::string> stream_addresses(const Json& answer, const std::string& at);

// The best picture stream of a current-form answer for the choice: of that quality and coding when there is
// one, else (quality 0) the highest quality in the coding, else the first stream. Its addresses, empty when
// the list has none.
std::vector<std::string> best_picture_addresses(const Json& answer, const StreamChoice& choice);
// The best sound of a current-form answer: Hi-Res, then Dolby, then the highest of 192K, 132K and 64K.
std::vector<std::string> best_sound_addresses(const Json& answer);

}  // namespace velmora
