#pragma once
// Part files in the library that no task writes: left behind when the list that knew them was lost. They are
// kept and named, never removed without the user.
#include <string>
#include <vector>

#include "pipeline/download_task.h"

namespace velmora {

// The part files of transfers (of a part fetched as one file, or of its picture or sound) under root that are
// none of the tasks' own, sorted.
std::vector<std::string> orphan_parts(const std::string& root, const std::vector<DownloadTask>& tasks);

// What the user is told of them; empty when there are none.
std::string orphan_parts_notice(const std::vector<std::string>& parts);

}  // namespace velmora
