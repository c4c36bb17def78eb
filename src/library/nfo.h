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

// A season's tvshow.nfo: the show's title, year, first air date, description, kind and its "ss" mark as id.
std::string build_season_nfo(const Video& season);
// The description of a season's episode (the part of the cid), beside its file: its title, the show's title,
// season 1 and its number in the season, its length and its "ep" mark. Empty when the season has no such part.
std::string build_episode_nfo(const Video& season, std::string_view cid);

}  // namespace velmora
