#pragma once
// The download list as earlier versions kept it: one JSON file with every task and the details documents of
// their videos. Read once, when the store takes its tasks over.
#include <string>
#include <vector>

#include "pipeline/download_task.h"

namespace velmora {

struct JournalReading {
    bool readable = false;      // the text is a JSON document; false: nothing of it could be read
    std::vector<DownloadTask> tasks;  // in the text's order
    std::size_t left_out = 0;   // tasks that could not be read in full
};

JournalReading read_journal(const std::string& text);

}  // namespace velmora
