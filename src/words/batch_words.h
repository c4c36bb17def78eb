#pragma once
// How a batch's queueing reads at its end, the same in the window's notice and on velmora-cli's terminal.
#include <string>

#include "service/batch_source.h"

namespace velmora {

// The notice at a batch's end: the kind's completion text, and, when videos could not be read or the listing
// broke off, how many videos were queued and how many failed, and the service's reason when it refused the list.
std::string batch_completion_text(BatchKind kind, const BatchOutcome& outcome);

}  // namespace velmora
