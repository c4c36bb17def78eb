#pragma once
// Opening a folder, a video or an address with the desktop's handler, saying what is missing when it cannot be
// done: the file is not there, or the desktop has nothing to open it with.
#include <string>

#include "foundation/desktop.h"

namespace velmora {

enum class OpenWhat { Folder, Video, Address };

// False, after a "失败" notice, when the target is missing or no handler took it.
bool open_or_explain(Desktop& desktop, const std::string& target, OpenWhat what);

}  // namespace velmora
