#pragma once
// The tvshow.nfo description of a video folder, as the media server reads it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "library/video.h"

namespace velmora {

// How a show's description is written beyond what the video says.
struct NfoOptions {
    // Genres and tags as readers sort by them: the category the one genre, the video's own tags the tags.
    // Otherwise everything known about the video is both a genre and a tag.
    bool clean_fields = false;
    std::int64_t added = 0;  // Unix seconds the folder was filled: <dateadded>; 0 leaves it out
    // The saved portrait of a person by name (a path), empty when none was saved: an actor's <thumb> then is
    // the portrait's address.
    std::function<std::string(const std::string& name)> local_portrait;
};

// The tvshow.nfo text of a video, naming the part (cid and title) that laid its folder out. Reads the video's
// page on the main site once for its tags; an unreachable page only leaves the tags out. The caller writes the
// text as UTF-8 without a byte-order mark.
std::string build_nfo(const Video& video, std::string_view cid, std::string_view part_title,
                      const std::string& main_site, const NfoOptions& options = {});

// A season's tvshow.nfo: the show's title, year, first air date, description, kind and its "ss" mark as id.
std::string build_season_nfo(const Video& season);
// The description of a part (the part of the cid) beside its file, as readers import an episode: its title, the
// show's title, season 1 and its number, its plot and air date, its length in minutes, its id (a season's "ep"
// mark, else the BV identifier and "_p" with the part's page) and its picture (thumb: a file name beside it).
// Empty when the video has no such part.
std::string build_episode_nfo(const Video& video, std::string_view cid, int episode, std::string_view thumb);

}  // namespace velmora
