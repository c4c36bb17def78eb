#pragma once
// A link the user pastes into the window (Ctrl+V outside a text box) or drops on it.
#include <string>

namespace velmora {

class Core;

// A video goes to 视频解析 and is looked up; a space, a listing, a list, several links (one a line), a short link
// or an av number go into the box of 下载管理, where Enter or 解析下载 queues them (a whole space is not queued by
// a stray paste). False, with a notice, when the text names none of these.
bool take_link(Core& core, const std::string& text);

}  // namespace velmora
