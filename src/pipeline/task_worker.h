#pragma once
// What a worker does for one task before its transfer can start: asks for the part's streams, lays out the
// video's folder, writes the side files that are missing, and decides whether a transfer is needed at all.
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/download_task.h"
#include "config/settings.h"
#include "service/service_gate.h"

namespace velmora {

// The header lines every transfer (and size probe) of a worker sends: the browser's agent, the main site as
// Referer and Origin, Accept.
std::string worker_header_text(const ServiceHosts& hosts);

struct WorkerPlan {
    // Running: start a transfer of url into media_path. Otherwise the task's end: InPictureFile, Exists, or a
    // failure with its problem: ServiceRefused, StartFailed (no answer, or no stream to fetch), WriteFailed.
    TaskState state = TaskState::Running;
    TaskProblem problem;
    std::string note;  // what went wrong beside the file (a subtitle)
    std::string media_path;
    std::vector<std::string> urls;  // the stream's addresses, best first
    std::int64_t expected_size = -1;  // the size probe's answer for the first address; -1 when it gave none
    std::vector<Chapter> chapters;    // a picture fetched apart: the chapters its merge writes
};

// The task's stream addresses asked anew from the stream list (addresses expire); empty when none is given.
std::vector<std::string> fresh_stream_addresses(const DownloadTask& task, const Settings& settings,
                                                ServiceGate& gate);

// Why nothing can be written into the folder; none when a file can be made.
TaskProblem folder_write_problem(const std::string& folder);

// Network and files only; touches no session state, so it runs without any lock.
WorkerPlan prepare_task(const DownloadTask& task, const Settings& settings, ServiceGate& gate);

}  // namespace velmora
