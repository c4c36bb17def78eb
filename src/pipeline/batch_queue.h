#pragma once
// A batch link's videos queued in the session: the window's 解析下载 and `velmora-cli get` both queue this way.
#include <cstdint>
#include <optional>
#include <string>

#include "pipeline/headless_core.h"
#include "service/batch_source.h"

namespace velmora {

// Queues every video the link names, each as soon as it is read; split and stream as queue_video takes them. With
// keep_unfinished, a video with a task that has not ended (one the journal brought back) is left to finish as it
// is, not queued a second time.
BatchOutcome queue_batch(HeadlessCore& core, const BatchLink& link, std::optional<bool> split = {},
                         bool keep_unfinished = false, std::optional<std::int64_t> stream = {});

// The notice at a batch's end: the kind's completion text, and, when videos could not be read or the listing
// broke off, how many videos were queued and how many failed.
std::string batch_completion_text(BatchKind kind, const BatchOutcome& outcome);

}  // namespace velmora
