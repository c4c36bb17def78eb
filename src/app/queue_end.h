#pragma once
// What happens when the download queue has run dry: a desktop notification with the outcome, and, with the
// media server's address and key set and 选择框_刷新媒体库 ticked, a scan of its libraries so the new episodes
// show at once rather than at its next scheduled scan.
#include <mutex>
#include <set>

#include "pipeline/download_task.h"

namespace velmora {

class Core;

class QueueEndWatch {
  public:
    explicit QueueEndWatch(Core& core) : core_(core) {}
    // The window's clock: compares the queue with the last look.
    void tick();

  private:
    Core& core_;
    std::mutex mutex_;
    bool busy_ = false;
    std::set<TaskId> ended_before_;  // the tasks that had ended when the queue last stood still
};

// "下载完成: 4个任务完成" / "…, 1个失败", counting parts.
std::string queue_end_text(int complete, int failed);

}  // namespace velmora
