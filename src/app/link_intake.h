#pragma once
// A link the user pastes into the window (Ctrl+V outside a text box) or drops on it.
#include <string>

namespace velmora {

class Core;

// A video goes to 视频解析 and is looked up; a space, a listing or a favourites list goes into the box of
// 下载管理, where Enter or 解析下载 queues it (a whole space is not queued by a stray paste). False, with a notice,
// when the text names neither.
bool take_link(Core& core, const std::string& text);

}  // namespace velmora
