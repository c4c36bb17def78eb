#pragma once
// The streams of a video part, from which the user picks the one to download.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// "80" gives "高清 1080P"; a code not in the table, or written differently (" 80", "080"), gives "无法识别".
std::string quality_label(std::string_view code);

// The stream-list request that lists picture and sound apart, for the part's cid, the video's BV identifier
// and its numeric id, on the API host given.
std::string separate_streams_address(const std::string& api, const std::string& cid, const std::string& bvid,
                                     const std::string& aid);

// One picture stream as the user picks it: "<label> H.264" with the quality code as data for an "avc" stream,
// "<label> H.265" with the code + 1000 for any other.
struct StreamSource {
    std::string label;
    std::int64_t data = 0;
};

// Asks for the part's streams with the session cookies (also when empty); empty when the request failed.
std::vector<StreamSource> list_stream_sources(const std::string& api, const std::string& cid,
                                              const std::string& bvid, const std::string& aid,
                                              const std::string& cookies);

}  // namespace velmora
