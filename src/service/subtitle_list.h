#pragma once
// The subtitles the service lists for a part: closed captions and the AI ones, each a JSON document at an
// address of its own; and the part's view points, which the same answer lists.
#include <string>
#include <vector>

#include "library/video.h"
#include "net/service_hosts.h"
#include "service/service_gate.h"

namespace velmora {

struct SubtitleTrack {
    std::string language;  // the service's tag: "zh-CN", "en-US", "ai-zh"
    std::string url;       // the document, resolved against the API host's scheme
    bool ai = false;       // made by the service's speech recognition
};

// What the signed player endpoint tells of a part: its subtitles (the AI ones are listed only to a logged-in
// user) and the uploader's view points, in the order listed.
struct PlayerInfo {
    bool read = false;  // an answer with code 0 came
    std::vector<SubtitleTrack> subtitles;
    std::vector<Chapter> view_points;
};

// Asked with the session. The original form asks nothing and reads nothing.
PlayerInfo read_player_info(const ServiceHosts& hosts, const std::string& bvid, const std::string& cid,
                            const std::string& cookies, ServiceGate& gate);

// The track's document; empty when none came. Its host is the CDN's: no cookies go with it.
std::string fetch_subtitle(const SubtitleTrack& track, const ServiceHosts& hosts);

}  // namespace velmora
