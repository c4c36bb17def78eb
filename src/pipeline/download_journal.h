#pragma once
// The download list kept on disk, so that it outlives the program: a crash, a kill or a closed window loses no
// task. One JSON file holds every task of the session with the details documents of their videos.
#include <string>
#include <vector>

#include "pipeline/download_task.h"

namespace velmora {

// The journal of the home folder: 配置/下载任务.json.
std::string journal_path();

std::string journal_text(const std::vector<DownloadTask>& tasks);
// The tasks the text holds, in its order; tasks it cannot read in full are left out.
std::vector<DownloadTask> read_journal(const std::string& text);

}  // namespace velmora
