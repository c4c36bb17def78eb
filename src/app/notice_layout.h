#pragma once
// Where a slide-in notice goes and what it shows; the view animates what these give.
#include <string_view>

namespace velmora {

enum class NoticeIcon { None, Tick, Cross };

// A failure the user must act on (a session the service refused): the notice stays until clicked away.
inline constexpr const char* kStayingFailure = "失败:常驻";

inline constexpr int notice_height = 60;

// "完成" a tick, "失败" (and kStayingFailure) a cross, anything else no icon.
NoticeIcon notice_icon(std::string_view kind);
// How long a notice holds before it glides away: a failure 5 s, long enough to be read (and longer while the
// pointer rests on it), anything else 1.5 s; 0 for one that stays until clicked away.
int notice_hold_ms(std::string_view kind);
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
