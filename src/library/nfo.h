#pragma once
// The tvshow.nfo description of a video folder, as the media server reads it.
#include <string>
#include <string_view>

namespace velmora {

// The NFO text of the video of a task record (its JSON text). Reads the video's page on the main site once for
// its tags; an unreachable page only leaves the tags out. The caller writes the text as UTF-8 without a
// byte-order mark.
std::string build_nfo(std::string_view task_json, const std::string& main_site);

}  // namespace velmora
