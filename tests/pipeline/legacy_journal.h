#pragma once
// The download list file as earlier versions wrote it (配置/下载任务.json), for the tests of its import.
#include <string>
#include <vector>

#include "pipeline/download_task.h"

namespace velmora {

std::string legacy_journal_text(const std::vector<DownloadTask>& tasks);

}  // namespace velmora
