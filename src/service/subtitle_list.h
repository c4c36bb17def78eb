#pragma once
// The subtitles the service lists for a part: closed captions and the AI ones, each a JSON document at an
// address of its own.
#include <string>
#include <vector>

#include "net/service_hosts.h"
#include "service/service_gate.h"

namespace velmora {

struct SubtitleTrack {
    std::string language;  // the service's tag: "zh-CN", "en-US", "ai-zh"
    std::string url;       // the document, resolved against the API host's scheme
    bool ai = false;       // made by the service's speech recognition
};

// The part's subtitles from the signed player endpoint, asked with the session (the AI ones are listed only
// to a logged-in user). The original form lists none. read: false when no answer with code 0 came.
std::vector<SubtitleTrack> list_subtitles(const ServiceHosts& hosts, const std::string& bvid,
                                          const std::string& cid, const std::string& cookies, ServiceGate& gate,
                                          bool* read = nullptr);

// The track's document; empty when none came. Its host is the CDN's: no cookies go with it.
std::string fetch_subtitle(const SubtitleTrack& track, const ServiceHosts& hosts);

}  // namespace velmora
