#pragma once
// The task worker: takes the oldest queued task and carries it up to a running transfer. On its way it asks
// for the part's streams, lays out the video's folder, writes the side files that are missing (tvshow.nfo,
// fanart.jpg, the part's subtitle and comment document) and records the target path in the task's row.
#include <string>

namespace velmora {

// The state word of the sound row of a pair that had to be fetched as one file (no session cookies): the
// picture row fetches the file that holds both, so the sound row starts no transfer of its own.
inline constexpr const char* kStateInPictureFile = "无需下载";

// The header lines every transfer of a worker sends: user agent, Accept and the main site as referer.
std::string worker_header_text();

// Workers that have taken a task and not yet ended. Their rows are about to be written, so the list must not
// be cleared meanwhile.
int preparing_workers();

// One task, on the calling thread; the scheduler starts it with run_detached. Returns at once when no task
// waits. Ends as soon as the transfer has started; progress and merge follow through on_transfer_progress.
void run_task();

}  // namespace velmora
