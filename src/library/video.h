#pragma once
// A video as its details document describes it, read once when the document comes (from the service or the
// store) and passed by every layer after: the library lays out its folder, NFO and cover from these fields.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.h"

namespace velmora {

struct VideoPerson {
    std::string mid;   // the person's number as decimal text
    std::string name;
    std::string face;  // portrait address
};

struct VideoPart {
    std::string cid;                        // decimal text, as addresses take it
    std::string title;
    std::optional<std::int64_t> duration;   // seconds; absent when the document leaves it out
    // An episode of a bangumi or film season: its episode number on the service and the video it is; empty
    // for the part of an ordinary video.
    std::string episode_id;
    std::string bvid;
    std::string first_frame;  // the address of the part's picture, as the service lists it; empty when none
    std::int64_t published = 0;  // a season's episode: its own air time (Unix seconds); 0: the video's
};

// A stretch of a part a reader can jump to: the uploader's view points, a season episode's opening and ending.
struct Chapter {
    std::int64_t start_ms = 0;
    std::int64_t end_ms = 0;
    std::string title;
    bool operator==(const Chapter&) const = default;
};

struct VideoCounts {
    std::int64_t views = 0, likes = 0, coins = 0, favourites = 0, shares = 0, replies = 0, danmaku = 0;
};

struct Video {
    // The document's JSON text: what the store keeps and what the task record ("复制json") is made of.
    std::string document;

    std::string bvid;            // a season's is "ss" and its number: the show folder's mark
    std::string aid;             // decimal text; empty when the document has none
    std::string season_id;       // a bangumi or film season, its parts the episodes; empty for a video
    std::string title;
    std::string category;
    std::string description;
    std::string cover;           // the cover picture's address
    std::int64_t part_count = 0; // "videos": the parts as the service counts them
    std::int64_t published = 0;  // Unix seconds
    std::optional<std::int64_t> width, height;
    VideoPerson owner;
    std::vector<VideoPerson> staff;  // the co-creators; the first is the owner again when there are any
    std::vector<VideoPart> parts;
    VideoCounts counts;
};

// The video of a details document (its fields under "data"), keeping the document's text. Missing fields stay
// empty or 0.
Video read_video(const Json& document, std::string text);
Video read_video(std::string text);

}  // namespace velmora
