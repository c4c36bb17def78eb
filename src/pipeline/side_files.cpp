/*
 * Writes the side files of a library folder: show and episode nfo, cover and poster, episode
 * picture, danmaku subtitle with its comment document, and subtitle tracks. Each writer returns
 * early when its target already exists, so the several parts of one video write their shared files
 * only once. Writers that can fail return a text for the user, which is empty on success or when
 * there was nothing to do. library_comment_source builds a callable that fetches comment documents
 * and caches each video it reads.
 */
#include "pipeline/side_files.h"

#include <ctime>
#include <map>
#include <memory>

#include "foundation/text.h"
#include "library/danmaku.h"
#include "library/nfo.h"
#include "net/http_fetch.h"
#include "library/subtitles.h"
#include "net/remote_size.h"
#include "pipeline/frame_picture.h"
#include "service/portraits.h"
#include "service/comment_document.h"
#include "service/subtitle_list.h"
#include "service/video_document.h"

namespace velmora {

namespace {

// added is the current time in seconds. local_portrait returns a path only when portrait_file
// gives one that exists on disk, and an empty text otherwise.
NfoOptions nfo_options(const Settings& settings) {
    NfoOptions options;
    options.clean_fields = settings.nfo_clean_fields;
    options.added = static_cast<std::int64_t>(std::time(nullptr));
    options.local_portrait = [](const std::string& name) {
        const std::string file = portrait_file(name);
        return !file.empty() && file_exists(file) ? file : std::string();
    };
    return options;
}

// rfind gives npos when there is no '/', and npos + 1 wraps to 0, so the whole path is returned.
// For "a/b.jpg" the result is "b.jpg".
std::string file_name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Returns the first part with the cid, or null when none matches.
const VideoPart* part_of(const Video& video, const std::string& cid) {
    for (const VideoPart& part : video.parts) {
        if (part.cid == cid) return &part;
    }
    return nullptr;
}

}  // namespace

void write_nfo(const LibraryPaths& paths, const Video& video, const std::string& cid, const std::string& part_title,
               const Settings& settings) {
    if (!file_exists(paths.nfo_file)) {
        // A show folder: the season describes the folder, each episode its own file.
        const std::string show = video.season_id.empty()
                                     ? build_nfo(video, cid, part_title, settings.hosts.main_site, nfo_options(settings))
                                     : build_season_nfo(video);
        write_whole_file(paths.nfo_file, text_to_utf8(show), false);
    }
    // Another video's folder (of the same cleaned title) is left to it; the task moves on to its own.
    if (nfo_video_id(paths.nfo_file) != video.bvid || file_exists(paths.episode_nfo_file)) return;
    // The episode nfo is told the thumb file's own name. An empty result writes nothing.
    const std::string episode = build_episode_nfo(video, cid, paths.episode, file_name_of(paths.thumb_file));
    if (!episode.empty()) write_whole_file(paths.episode_nfo_file, text_to_utf8(episode), false);
}

bool renew_show_nfo(const LibraryPaths& paths, const Video& video, const std::string& cid,
                    const std::string& part_title, const Settings& settings) {
    std::string old;
    // A season folder, an nfo that belongs to another video, or an nfo that cannot be read is left
    // alone and reported as false.
    if (!video.season_id.empty() || nfo_video_id(paths.nfo_file) != video.bvid ||
        !read_whole_file(paths.nfo_file, old)) {
        return false;
    }
    const std::string renewed =
        text_to_utf8(build_nfo(video, cid, part_title, settings.hosts.main_site, nfo_options(settings)));
    // The old file is safe in the copy before the new one takes its name.
    return write_whole_file(paths.nfo_file + ".bak", old) && write_whole_file(paths.nfo_file, renewed);
}

std::string write_episode_picture(const LibraryPaths& paths, const Video& video, const std::string& cid,
                                  const Settings& settings) {
    // An existing picture counts as success. Otherwise the service's first frame is tried, then a
    // frame cut from the merged media file.
    if (file_exists(paths.thumb_file)) return {};
    const VideoPart* part = part_of(video, cid);
    if (part != nullptr && !part->first_frame.empty()) {
        // An error page is no picture: only a 200 answer is kept.
        int status = 0;
        FetchOptions options;
        options.extra_headers = page_request_headers(settings.hosts);
        options.status_code = &status;
        const std::string bytes = http_fetch(part->first_frame, options);
        // A status other than 200, an empty body or a failed write all fall through to cutting a
        // frame.
        if (status == 200 && !bytes.empty() && write_whole_file(paths.thumb_file, bytes, false)) return {};
    }
    const std::string media = merged_file_of(paths.media_file);
    // While no merged file exists yet, nothing is written and no failure is reported, so a later
    // call can make the picture.
    if (!file_exists(media)) return {};
    std::string why;
    if (write_frame_picture(media, paths.thumb_file, settings.ffmpeg_program(), &why)) return {};
    return "分集图片: " + why;
}

namespace {

// Up to three fetches while the size disagrees with what the server reports; the third stays unchecked. A
// fetch that brought nothing writes nothing, so a later task of the video tries again.
void fetch_cover(const LibraryPaths& paths, const std::string& url) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::string bytes = http_fetch(url);
        if (bytes.empty() || !write_whole_file(paths.cover_file, bytes)) return;
        // A size mismatch on attempt 1 or 2 fetches again. Attempt 3 is written and kept without a
        // check.
        if (attempt < 3 && remote_size_matches(url, paths.cover_file)) return;
    }
}

}  // namespace

void write_cover(const LibraryPaths& paths, const Video& video) {
    // The cover is fetched first when missing, and the poster is then copied from it only if the
    // poster is absent and the cover reads back non-empty.
    if (!file_exists(paths.cover_file)) fetch_cover(paths, video.cover);
    std::string cover;
    if (file_exists(paths.poster_file) || !read_whole_file(paths.cover_file, cover) || cover.empty()) return;
    write_whole_file(paths.poster_file, cover, false);
}

// A document that could not be fetched or inflated writes neither file, so the part is not left with an empty
// subtitle that would never be fetched again.
void write_danmaku(const LibraryPaths& paths, const Video& video, const std::string& cid, const std::string& bvid,
                   const Settings& settings) {
    if (file_exists(paths.ass_file)) return;
    CommentPart part{cid, video.aid};
    for (const VideoPart& known : video.parts) {
        // The duration comes from the last matching part that has one. Without one, seconds keeps
        // its default.
        if (known.cid == cid && known.duration) part.seconds = *known.duration;
    }
    const std::string document =
        fetch_comment_document(settings.hosts, part, settings.cookies, settings.danmaku_source);
    if (document.empty()) return;
    save_danmaku_ass(paths.ass_file, document, cid, bvid, settings.danmaku());
    write_whole_file(paths.xml_file, document);
}

CommentSource library_comment_source(const Settings& settings, ServiceGate& gate) {
    // videos is shared, so every copy of the callable uses one cache. gate is captured by
    // reference and must outlive the callable.
    auto videos = std::make_shared<std::map<std::string, Video>>();
    return [settings, &gate, videos](const AssIdentifiers& ids) {
        CommentPart part{ids.cid};
        // Only the segments source needs aid and seconds; other sources fetch with the cid alone.
        if (settings.danmaku_source == DanmakuSource::segments && !ids.bvid.empty()) {
            auto known = videos->find(ids.bvid);
            if (known == videos->end()) {
                const VideoDocument document = read_video_document(ids.bvid, settings.hosts, gate, settings.cookies);
                // An unreadable video is cached as an empty Video, so it is not read again and the
                // fetch proceeds with no aid.
                Video video = document.readable ? read_video(document.document, document.text) : Video{};
                known = videos->emplace(ids.bvid, std::move(video)).first;
            }
            part.aid = known->second.aid;
            for (const VideoPart& each : known->second.parts) {
                if (each.cid == ids.cid && each.duration) part.seconds = *each.duration;
            }
        }
        return fetch_comment_document(settings.hosts, part, settings.cookies, settings.danmaku_source);
    };
}

std::string write_subtitles(const LibraryPaths& paths, const std::string& cid, const std::string& bvid,
                            const Settings& settings, ServiceGate& gate, bool renew, const PlayerInfo* known) {
    if (!settings.subtitles) return {};
    const PlayerInfo info = known ? *known : read_player_info(settings.hosts, bvid, cid, settings.cookies, gate);
    // With the Current API form, an unread list is reported as a failure rather than taken as
    // having no tracks.
    if (!info.read && settings.hosts.form == ApiForm::Current) return "字幕: 无法获取字幕列表";
    std::string failed;
    for (const SubtitleTrack& track : info.subtitles) {
        if (track.ai && !settings.ai_subtitles) continue;
        const std::string file = subtitle_file_of(paths.ass_file, track.language, track.ai);
        // renew rewrites tracks that already exist. A track whose file name comes back empty is
        // skipped.
        if (file.empty() || (!renew && file_exists(file))) continue;
        const std::string srt = subtitle_to_srt(fetch_subtitle(track, settings.hosts));
        if (srt.empty() || !write_whole_file(file, srt)) {
            // When tracks "zh" and "en" fail, failed becomes "字幕 zh, en", and the return adds ":
            // 无法下载".
            failed += (failed.empty() ? "字幕 " : ", ") + track.language;
        }
    }
    return failed.empty() ? failed : failed + ": 无法下载";
}

}  // namespace velmora
