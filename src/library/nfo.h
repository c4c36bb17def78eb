#pragma once
// The tvshow.nfo description of a video folder, as the media server reads it.
#include <string>
#include <string_view>

#include "library/video.h"

namespace velmora {

// The NFO text of a video, naming the part (cid and title) that laid its folder out. Reads the video's page on
// the main site once for its tags; an unreachable page only leaves the tags out. The caller writes the text as
// UTF-8 without a byte-order mark.
std::string build_nfo(const Video& video, std::string_view cid, std::string_view part_title,
                      const std::string& main_site);

}  // namespace velmora
