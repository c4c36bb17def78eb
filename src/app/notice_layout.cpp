/*
 * Pure functions that map a notice's kind or text to its icon, hold time and width, and the
 * window's size to the notice's positions.
 */
#include "app/notice_layout.h"

#include "foundation/text.h"

namespace velmora {

NoticeIcon notice_icon(std::string_view kind) {
    if (kind == "完成") return NoticeIcon::Tick;
    if (kind == "失败" || kind == kStayingFailure) return NoticeIcon::Cross;
    return NoticeIcon::None;
}

int notice_hold_ms(std::string_view kind) {
    if (kind == kStayingFailure) return 0;
    return kind == "失败" ? 5000 : 1500;
}

int notice_width(std::string_view text) { return gbk_length(text) >= 20 ? 350 : 230; }

// 115 is half the narrow width of 230, so a narrow notice is centred: a window 800 wide gives 285.
int notice_left(int window_width) { return window_width / 2 - 115; }

int notice_start_top(int window_height) { return window_height; }

int notice_target_top(int visible_count, int window_height) {
    // A window 600 high with one notice visible gives 600 - 20 - 60 - 60 = 460.
    return window_height - 20 - notice_height - 60 * visible_count;
}

}  // namespace velmora
