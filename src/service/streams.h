#pragma once
// The streams of a video part and the list 下拉框_默认下载源 from which the user picks the one to download.
#include <string>
#include <string_view>

#include "foundation/form.h"

namespace velmora {

// "80" gives "高清 1080P"; a code not in the table, or written differently (" 80", "080"), gives "无法识别".
std::string quality_label(std::string_view code);

// The stream-list request that lists picture and sound apart, for the part's cid, the video's BV identifier
// and its numeric id.
std::string separate_streams_address(const std::string& cid, const std::string& bvid, const std::string& aid);

// Asks for the part's streams, with the session cookies of 编辑框_cookies (also when empty), and refills
// 下拉框_默认下载源: one item per video stream, "<label> H.264" with the quality code as data for an "avc"
// stream, "<label> H.265" with the code + 1000 for any other; item 0 selected. A failed request leaves it
// empty.
void fill_stream_sources(const std::string& cid, const std::string& bvid, const std::string& aid,
                         Argb colour);

// The user chose another part in 下拉框_视频part: list that part's streams, in white.
void on_part_selected();

}  // namespace velmora
