/*
 * Adds missing side files beside each part found by its subtitle: the episode description, the
 * picture, and, when renewing is on, the folder's tvshow.nfo. One LibraryRefresh serves a whole
 * pass over a library, so video() asks the service for each video once, and renewed_folders_ lets
 * each folder's tvshow.nfo be renewed once. add_part_files decides from the files on disk what is
 * lacking, fetches the video only then, and reports in a PartFilesAdded what part_files_lines
 * turns into text.
 */
#include "pipeline/library_refresh.h"

#include "foundation/text.h"
#include "library/layout.h"
#include "pipeline/side_files.h"
#include "service/video_document.h"

namespace velmora {

LibraryRefresh::LibraryRefresh(const Settings& settings, ServiceGate& gate, bool renew_show_nfo)
    : settings_(settings), gate_(gate), renew_show_nfo_(renew_show_nfo) {}

const Video* LibraryRefresh::video(const std::string& bvid) {
    auto found = videos_.find(bvid);
    if (found == videos_.end()) {
        VideoDocument read = read_video_document(bvid, settings_.hosts, gate_, settings_.cookies);
        // An unreadable video is stored as an empty Video, whose empty bvid makes later calls
        // return null without asking the service again.
        found = videos_.emplace(bvid, read.readable ? read_video(read.document, std::move(read.text)) : Video{}).first;
    }
    return found->second.bvid.empty() ? nullptr : &found->second;
}

PartFilesAdded LibraryRefresh::add_part_files(const std::string& ass_file, const AssIdentifiers& ids) {
    PartFilesAdded added;
    const LibraryPaths paths = paths_beside(ass_file);
    if (paths.ass_file.empty() || ids.bvid.empty() || ids.cid.empty()) return added;
    // A folder whose nfo names an id starting with "ss" counts as a season: no episode description
    // and no tvshow.nfo renewal.
    const bool season = nfo_video_id(paths.nfo_file).starts_with("ss");
    const bool renew = renew_show_nfo_ && !season && !renewed_folders_.contains(paths.video_folder);
    const bool lacks_nfo = !season && !file_exists(paths.episode_nfo_file);
    const bool lacks_picture = !file_exists(paths.thumb_file);
    // With nothing lacking, the service is not asked.
    if (!renew && !lacks_nfo && !lacks_picture) return added;

    // A season's episodes are described already; their subtitle names the episode's video, not the season.
    const Video* found = season ? nullptr : video(ids.bvid);
    // Only the descriptions need the video; the picture below is still tried with an empty Video.
    if (found == nullptr && (renew || lacks_nfo)) added.problem = "无法读取视频信息";
    if (found != nullptr) {
        std::string part_title;
        for (const VideoPart& part : found->parts) {
            // The last part with the matching cid gives the title; none leaves it empty.
            if (part.cid == ids.cid) part_title = part.title;
        }
        if (renew) {
            renewed_folders_.insert(paths.video_folder);
            added.show_nfo = renew_show_nfo(paths, *found, ids.cid, part_title, settings_);
            if (!added.show_nfo) added.problem = "tvshow.nfo 未重写(不是这个视频的文件夹, 或无法写入)";
        }
        if (lacks_nfo) {
            write_nfo(paths, *found, ids.cid, part_title, settings_);
            // Whether the description was added is read from the disk afterwards.
            added.episode_nfo = file_exists(paths.episode_nfo_file);
        }
    }
    if (lacks_picture) {
        const std::string problem = write_episode_picture(paths, found ? *found : Video{}, ids.cid, settings_);
        added.picture = file_exists(paths.thumb_file);
        // Problems are joined with "; ", so a video-read failure and a picture failure both show.
        if (!problem.empty()) added.problem += (added.problem.empty() ? "" : "; ") + problem;
    }
    return added;
}

std::string part_files_lines(const PartFilesAdded& added) {
    std::string lines;
    if (added.show_nfo) lines += "tvshow.nfo: 已按新格式重写(原文件 tvshow.nfo.bak)\n";
    if (added.episode_nfo) lines += "分集NFO: 已添加\n";
    if (added.picture) lines += "分集图片: 已添加\n";
    if (!added.problem.empty()) lines += added.problem + "\n";
    return lines;
}

}  // namespace velmora
