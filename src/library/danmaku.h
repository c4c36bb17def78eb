#pragma once
// A part's bullet comments: the service's raw-deflate comment document and its conversion to an ASS subtitle.
#include <cstddef>
#include <string>
#include <string_view>

#include "library/whole_file.h"
#include "net/service_hosts.h"

namespace velmora {

// Largest inflated document accepted; a document that would grow past it is refused, so a hostile stream cannot
// exhaust memory.
inline constexpr std::size_t kInflateLimit = std::size_t{256} * 1024 * 1024;

// Raw deflate data (no zlib or gzip header) inflated. Empty bytes for empty input, for data that is not raw
// deflate, and for output past the limit; a stream cut short gives what it held up to the cut.
std::string inflate_raw(std::string_view bytes, std::size_t limit = kInflateLimit);

// Start values of the settings page's danmaku boxes; the controls table and DanmakuSettings both take them from here.
inline constexpr const char* kDefaultDanmakuSize = "20";
inline constexpr const char* kDefaultDanmakuBlockList =
    "1,2,3,4,5,6,7,打卡,再来一遍,再来亿遍,再来一次,每日一遍,好,来了,来了来了,有人吗,卧槽,看看,又看一遍,芜湖,"
    "生日快乐,?,666,999,yyds,YYDS";
inline constexpr const char* kDefaultDanmakuStyle =
    "Style: R2L,黑体,大小参数,&H80FFFFFF,&H80FFFFFF,&H80000000,&H80000000,0,0,0,0,100,100,0.00,0.00,1,1.00,"
    "0.00,2,30,30,30,0";

// A refresh keeps the old comment document unless the new one holds at least this share (percent) of its comments.
inline constexpr int kDefaultDanmakuKeepShare = 50;

// Everything a conversion depends on besides the document. Defaults are the settings page's start values and the
// public hosts.
struct DanmakuSettings {
    std::string scroll_size = kDefaultDanmakuSize;  // font size of scrolling comments, as typed
    std::string fixed_size = kDefaultDanmakuSize;   // font size of top and bottom comments, as typed
    // Scrolling comments whose whole text equals one of these comma-separated items are dropped.
    std::string block_list = kDefaultDanmakuBlockList;
    // The R2L style line; "大小参数" stands for the font size.
    std::string style = kDefaultDanmakuStyle;
    // Written into the header's Title line.
    std::string video_page_base = ServiceHosts{}.main_site + "/video/";
    std::string comment_base = ServiceHosts{}.comment + "/";
    // A refresh keeps the old document unless a new one holds at least this share (percent) of its comments.
    int keep_share = kDefaultDanmakuKeepShare;
};

// The comments of an inflated comment document (its root element <i>); -1 when the text is no comment document
// (empty, an error page, cut short).
long long count_danmaku(std::string_view document);

// The inflated comment document (UTF-8) as an ASS subtitle (UTF-8, no byte-order mark), handed to write in
// pieces as it is made. Each comment's p attribute is read for its first, second and fourth fields, however many
// follow; a comment without them, or whose time or colour is not a number, is left out. Pure: the same input
// gives the same bytes, so it is safe from any thread. False when write refused a piece.
bool write_danmaku_ass(std::string_view document, std::string_view cid, std::string_view bvid,
                       const DanmakuSettings& settings, const PieceWriter& write);

// The subtitle saved under path (write_file_in_pieces: complete or not at all).
bool save_danmaku_ass(const std::string& path, std::string_view document, std::string_view cid,
                      std::string_view bvid, const DanmakuSettings& settings);

}  // namespace velmora
