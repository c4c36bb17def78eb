#pragma once
// What a refresh brings to a library made by earlier versions: beside each part (found by its subtitle) the
// description and picture it lacks, and, when asked, each video's tvshow.nfo in today's form. Media files are
// never touched; the service is asked only for what is missing.
#include <map>
#include <set>
#include <string>

#include "config/settings.h"
#include "library/danmaku_refresh.h"
#include "library/video.h"
#include "service/service_gate.h"

namespace velmora {

struct PartFilesAdded {
    bool episode_nfo = false;  // the part's description was written now
    bool picture = false;      // the part's picture was written now
    bool show_nfo = false;     // the folder's tvshow.nfo was written anew (the old one is tvshow.nfo.bak)
    std::string problem;       // what could not be added, empty when nothing failed
};

class LibraryRefresh {
  public:
    // renew_show_nfo: each video's tvshow.nfo is written anew once, the old one kept as tvshow.nfo.bak.
    LibraryRefresh(const Settings& settings, ServiceGate& gate, bool renew_show_nfo);

    // The files beside the part of the subtitle, which names its video and part (ids).
    PartFilesAdded add_part_files(const std::string& ass_file, const AssIdentifiers& ids);

  private:
    const Video* video(const std::string& bvid);

    Settings settings_;
    ServiceGate& gate_;
    bool renew_show_nfo_;
    std::map<std::string, Video> videos_;     // read once per video; unreadable ones stay empty
    std::set<std::string> renewed_folders_;
};

// The words of what was added beside a part, one line each: "分集NFO: 已添加", "分集图片: 已添加",
// "tvshow.nfo: 已按新格式重写(原文件 tvshow.nfo.bak)", and the problem.
std::string part_files_lines(const PartFilesAdded& added);

}  // namespace velmora
