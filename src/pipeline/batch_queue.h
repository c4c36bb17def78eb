#pragma once
// A batch link's videos queued in the session, as the window's 解析下载 queues them.
#include <optional>

#include "pipeline/headless_core.h"
#include "service/batch_source.h"

namespace velmora {

// Queues every video the link names, each as soon as it is read; split as queue_video takes it. A video the list
// has under way or whose files are there is skipped, and not counted among the queued.
BatchOutcome queue_batch(HeadlessCore& core, const BatchLink& link, std::optional<bool> split = {});

}  // namespace velmora
