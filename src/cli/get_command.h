#pragma once
// `velmora-cli get`: downloads every video the links name into the library, as the window would.
#include <cstdio>
#include <string>

#include "cli/get_options.h"
#include "pipeline/download_task.h"
#include "pipeline/headless_core.h"

namespace velmora {

// Queues the links' videos, runs the session until every task has ended, and reports. 0 when every task ended
// complete, 1 when any failed (named on err).
int run_get(HeadlessCore& core, const GetOptions& options, std::FILE* out, std::FILE* err);

// One finished task as a JSON line: BV identifier, part number, kind, final state word and the file's path.
std::string finished_json(const DownloadTask& task);

}  // namespace velmora
