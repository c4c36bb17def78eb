#pragma once
// A batch link's videos queued in the session, as the window's 解析下载 queues them.
#include <optional>
#include <string>

#include "pipeline/headless_core.h"
#include "service/batch_source.h"

namespace velmora {

// Queues every video the link names, each as soon as it is read; split as queue_video takes it.
BatchOutcome queue_batch(HeadlessCore& core, const BatchLink& link, std::optional<bool> split = {});

// The notice at a batch's end: the kind's completion text, and, when videos could not be read or the listing
// broke off, how many videos were queued and how many failed, and the service's reason when it refused the list.
std::string batch_completion_text(BatchKind kind, const BatchOutcome& outcome);

}  // namespace velmora
