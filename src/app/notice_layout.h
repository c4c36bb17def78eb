#pragma once
// Where a slide-in notice goes and what it shows; the view animates what these give.
#include <string_view>

namespace velmora {

enum class NoticeIcon { None, Tick, Cross };

inline constexpr int notice_height = 60;
inline constexpr int notice_hold_ms = 1500;

// "完成" a tick, "失败" a cross, anything else no icon.
NoticeIcon notice_icon(std::string_view kind);
// 350 when the text takes 20 bytes or more in code page 936 (ten Chinese characters), else 230.
int notice_width(std::string_view text);
// Both widths share the left edge.
int notice_left(int window_width);
// Notices rise from the window's lower edge, away from the boxes at the top of every page that the user types
// in; where a notice springs from and glides back to.
int notice_start_top(int window_height);
// Each notice still on its way up or holding pushes the next one 60 higher.
int notice_target_top(int visible_count, int window_height);

}  // namespace velmora
