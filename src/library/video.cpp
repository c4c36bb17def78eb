/*
 * Turns the service's video JSON into a Video. Text fields are copied as they stand, numbers go
 * through number_at, and people and parts are read by index. The text overload parses the
 * document, then hands it and the raw text to the document overload, which keeps that text in
 * video.document. Counts missing from the answer become 0; width, height and durations stay absent
 * instead.
 */
#include "library/video.h"

#include <charconv>
#include <utility>

namespace velmora {
namespace {

// A number stored either as a JSON number or as decimal text; absent when the field is missing.
std::optional<std::int64_t> number_at(const Json& document, const std::string& path) {
    const std::string text = document.get_text(path);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    // from_chars reads the longest leading number, so "12ab" gives 12; text with no leading
    // digits, such as "+5" or " 5", leaves 0 rather than absent.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// For fields where zero and missing mean the same thing to readers, such as statistics and dates.
std::int64_t count_at(const Json& document, const std::string& path) { return number_at(document, path).value_or(0); }

VideoPerson person_at(const Json& document, const std::string& path) {
    // Braced in VideoPerson's member order: mid, name, face.
    return {document.get_text(path + ".mid"), document.get_text(path + ".name"), document.get_text(path + ".face")};
}

}  // namespace

Video read_video(const Json& document, std::string text) {
    Video video;
    video.document = std::move(text);
    video.bvid = document.get_text("data.bvid");
    video.aid = document.get_text("data.aid");
    video.season_id = document.get_text("data.pgc_season_id");
    video.title = document.get_text("data.title");
    video.category = document.get_text("data.tname");
    video.description = document.get_text("data.desc");
    video.cover = document.get_text("data.pic");
    video.part_count = count_at(document, "data.videos");
    video.published = count_at(document, "data.pubdate");
    // Kept optional so build_nfo can write an empty side of the resolution instead of a made-up 0.
    video.width = number_at(document, "data.dimension.width");
    video.height = number_at(document, "data.dimension.height");
    video.owner = person_at(document, "data.owner");
    const std::size_t staff = document.count("data.staff");
    for (std::size_t i = 0; i < staff; ++i) {
        video.staff.push_back(person_at(document, "data.staff[" + std::to_string(i) + "]"));
    }
    const std::size_t parts = document.count("data.pages");
    video.parts.reserve(parts);
    for (std::size_t i = 0; i < parts; ++i) {
        const std::string at = "data.pages[" + std::to_string(i) + "]";
        // Braced in VideoPart's member order: cid, title, duration, episode id, bvid, first frame,
        // publication time. A missing pub_time becomes 0, which makes build_episode_nfo fall back
        // to the video's own publication date.
        video.parts.push_back({document.get_text(at + ".cid"), document.get_text(at + ".part"),
                               number_at(document, at + ".duration"), document.get_text(at + ".ep_id"),
                               document.get_text(at + ".bvid"), document.get_text(at + ".first_frame"),
                               count_at(document, at + ".pub_time")});
    }
    // The counts are filled in place through a reference into the video.
    VideoCounts& counts = video.counts;
    counts.views = count_at(document, "data.stat.view");
    counts.likes = count_at(document, "data.stat.like");
    counts.coins = count_at(document, "data.stat.coin");
    counts.favourites = count_at(document, "data.stat.favorite");
    counts.shares = count_at(document, "data.stat.share");
    counts.replies = count_at(document, "data.stat.reply");
    counts.danmaku = count_at(document, "data.stat.danmaku");
    return video;
}

Video read_video(std::string text) {
    Json document;
    // The document is parsed from text before the text is moved into the Video.
    document.parse(text);
    return read_video(document, std::move(text));
}

}  // namespace velmora
