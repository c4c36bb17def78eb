#pragma once
// The subtitle of a comment document as one string, for comparing whole results.
#include <string>
#include <string_view>

#include "library/danmaku.h"

namespace velmora {

inline std::string ass_text(std::string_view document, std::string_view cid, std::string_view bvid,
                            const DanmakuSettings& settings) {
    std::string text;
    write_danmaku_ass(document, cid, bvid, settings, [&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}

}  // namespace velmora
