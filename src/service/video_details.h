#pragma once
// Looking up a video for the details page: its fields, parts, the streams of its first part, its pictures, and
// the portraits of its people kept for the media library.
#include <cstdint>
#include <string>
#include <vector>

#include "net/service_hosts.h"
#include "service/streams.h"

namespace velmora {

struct VideoDetails {
    bool readable = false;
    std::string document_text;  // the details document as read, also when it did not describe the video
    HttpError error = HttpError::none;  // the details endpoint's, as read_video_document gives them
    long status = 0;
    std::string bvid;
    std::string aid;
    std::string title;
    std::string category;
    std::string videos;       // number of parts
    std::string first_cid;
    std::string names;        // the uploader, then the co-creators, joined by "/"
    std::string ids;          // their numbers, likewise
    std::string published;    // publication time, shown in UTC+8
    std::string duration;     // of the first part
    std::string description;  // with real line breaks
    std::string likes, coins, favourites, shares, replies, danmaku;
    std::vector<std::string> parts;          // the parts' titles
    std::vector<StreamSource> sources;       // the streams of the first part
    std::string owner_portrait;              // picture bytes; empty when none came
    std::string cover;
};

// Reads the video, stores its people's portraits in the home folder's 头像/ where missing, and fetches the
// pictures and the first part's streams (with the cookies). Unreadable for an unknown or refused video.
VideoDetails look_up_video(const std::string& bvid, const ServiceHosts& hosts, const std::string& cookies,
                           ServiceGate& gate);

// The texts the page shows for a publication time (Unix seconds, shown in UTC+8) and a duration in seconds.
std::string publication_time_text(std::int64_t unix_seconds);
std::string duration_text(std::int64_t seconds);

}  // namespace velmora
