#pragma once
// The download list as earlier versions kept it: one JSON file with every task and the details documents of
// their videos. Read once, when the store takes its tasks over.
#include <string>
#include <vector>

#include "pipeline/download_task.h"

namespace velmora {

// The tasks the text holds, in its order; tasks it cannot read in full are left out.
std::vector<DownloadTask> read_journal(const std::string& text);

}  // namespace velmora
