#pragma once
// Bangumi and films (the service's PGC content): a season read through its season answer and written as one
// video whose parts are its episodes, so that the episodes of a season share one show folder; and an
// episode's streams from the PGC stream list.
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.h"
#include "library/video.h"
#include "net/service_hosts.h"
#include "service/service_gate.h"
#include "service/video_document.h"

namespace velmora {

// A season as a link names it: "ep" (one of its episodes), "ss" (the season) or "md" (its media entry), each
// followed by the number; what a bangumi link is classified to.
bool is_season_reference(std::string_view text);
// "ep" followed by digits: the key an episode is queued, listed and remembered by.
bool is_episode_key(std::string_view text);

struct SeasonDocument {
    // The season as a details document: "data.bvid" is "ss" and the season's number, "data.pgc_season_id" the
    // number, the title, cover, description ("desc"), the kind of show as category ("tname"), the first
    // episode's publication as "pubdate", and "data.pages" the main episodes in the season's order (cid,
    // title as "part", seconds as "duration", "ep_id", the episode's own "bvid"). Extras (trailers, clips)
    // are left out. Unreadable when nothing came, or when the service refused.
    VideoDocument season;
    // The service's code and message when it answered with a code other than 0 (the region, a login, premium
    // membership, no such season), "-10403 抱歉您所在地区不可观看！"; empty otherwise.
    std::string refusal;
};

// Reads the season a reference names. A media entry is first turned into its season through the media answer.
// In the current form each request waits its turn at the gate; the session (cookies) goes with both.
SeasonDocument read_season(std::string_view reference, const ServiceHosts& hosts, ServiceGate& gate,
                           const std::string& cookies);

// The episode keys of a season document, in the season's order.
std::vector<std::string> episode_keys(const Json& season_document);

// The PGC stream list of an episode, read as a video's stream list is read: the answer's "result" as "data",
// and "message" "0" when the code is 0, else the service's code and message. apart: picture and sound apart
// (DASH; the current form asks for every coding and quality at once), else one MP4 file. Not signed: the
// web form takes the episode and cid as they are; the session unlocks what it is entitled to. The gate's kept
// answer while its addresses last; fresh: asked anew.
ApiAnswer request_episode_streams(const ServiceHosts& hosts, const std::string& episode_id,
                                  const std::string& cid, bool apart, const std::string& cookies, ServiceGate& gate,
                                  bool fresh = false);

// The opening and ending of an episode as its stream answer (request_episode_streams) marks them
// ("clip_info_list": "CLIP_TYPE_OP" / "CLIP_TYPE_ED", seconds from "start" to "end"): "片头" and "片尾", in
// the order listed. Other marks and empty stretches are left out.
std::vector<Chapter> episode_clip_marks(const Json& streams_answer);

}  // namespace velmora
