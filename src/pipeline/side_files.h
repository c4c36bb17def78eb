#pragma once
// The files a video folder gets beside its media: tvshow.nfo, fanart.jpg and poster.jpg, and per part its own
// description and picture and the subtitle with the comment document it was made from. Each is written only
// when missing, and always whole.
#include <string>
#include <string_view>

#include "library/danmaku_refresh.h"
#include "library/layout.h"
#include "library/video.h"
#include "library/whole_file.h"
#include "config/settings.h"
#include "service/service_gate.h"
#include "service/subtitle_list.h"

namespace velmora {

// Written only when missing, and never over one that appeared meanwhile: the NFO says whose folder it is, so the
// first video to write it owns the folder. The part (cid, part_title) gets its own description beside its file
// too, in a folder its video owns.
void write_nfo(const LibraryPaths& paths, const Video& video, const std::string& cid, const std::string& part_title,
               const Settings& settings);

// The folder's tvshow.nfo written anew with the settings' fields, the old one kept as tvshow.nfo.bak. Only a
// video's own folder: false, and nothing changed, for a season's or another video's folder or a failed write.
bool renew_show_nfo(const LibraryPaths& paths, const Video& video, const std::string& cid,
                    const std::string& part_title, const Settings& settings);

// The part's picture (paths.thumb_file) when missing: its first frame as the service lists it, else a frame of
// its media file once that is there. What failed ("分集图片: ..."), empty when nothing did or the media file is
// still to come.
std::string write_episode_picture(const LibraryPaths& paths, const Video& video, const std::string& cid,
                                  const Settings& settings);
// The cover as fanart.jpg (Emby's backdrop) and as poster.jpg (the series' poster, which Emby otherwise lacks).
void write_cover(const LibraryPaths& paths, const Video& video);
// The part's subtitle and its comment document, read from the source the settings name.
void write_danmaku(const LibraryPaths& paths, const Video& video, const std::string& cid, const std::string& bvid,
                   const Settings& settings);

// Where a refresh reads each subtitle's comments: the source the settings name, a part's length and number
// taken from its video's details (read once per video and run); a video that cannot be read gets the XML.
CommentSource library_comment_source(const Settings& settings, ServiceGate& gate);

// The part's subtitles as the settings ask for them, each written when missing (or, renew, anew); a file is
// replaced only by a complete one. What failed ("字幕 en-US: 无法下载"), empty when nothing did.
// known: the player's answer when the caller asked it already.
std::string write_subtitles(const LibraryPaths& paths, const std::string& cid, const std::string& bvid,
                            const Settings& settings, ServiceGate& gate, bool renew = false,
                            const PlayerInfo* known = nullptr);

}  // namespace velmora
