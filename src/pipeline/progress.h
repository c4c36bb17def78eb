#pragma once
// What a transfer's progress does to its row of the download list, and the count of running transfers.
#include <atomic>

#include "net/file_transfer.h"

namespace velmora {

// Transfers between their start and end reports; changed only under list_lock(), read freely by the scheduler.
std::atomic<int>& running_transfers();

// The progress callback of every download: writes the row's size, done, time, speed and state cells and, when
// the second stream of a part fetched apart has completed, starts merge_streams for it.
void on_transfer_progress(const ProgressReport& report);

}  // namespace velmora
