#pragma once
// How `velmora-cli get` shows its tasks on standard error: on a terminal, one live line per task redrawn in
// place; elsewhere (a log, a pipe), one line per change of state, so a log stays readable.
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "pipeline/download_task.h"

namespace velmora {

// "BV1De411m7Ab P1 视频 正在下载 1.50MB/3.00MB 0.5 MB/S".
std::string progress_line(const DownloadTask& task);

class ProgressPrinter {
  public:
    ProgressPrinter(std::FILE* out, bool live);

    // A task changed; a live printer redraws at most a few times a second unless the change is a new state.
    void update(const DownloadTask& task, bool state_changed);
    // Draws the last figures once more, so the final states stay on screen.
    void finish();

  private:
    void redraw();

    std::FILE* out_;
    bool live_;
    std::mutex mutex_;
    std::map<TaskId, std::string> lines_;
    std::map<TaskId, std::string> said_;  // not live: the state word of each task's last line
    int drawn_ = 0;  // lines on screen from the last redraw
    std::chrono::steady_clock::time_point last_redraw_{};
};

}  // namespace velmora
