#pragma once
// What happens when the download queue has run dry: a desktop notification with the outcome, and, with the
// media server's address and key set and 选择框_刷新媒体库 ticked, a scan of its libraries so the new episodes
// show at once rather than at its next scheduled scan.
#include <mutex>
#include <set>

#include "pipeline/download_session.h"
#include "pipeline/download_task.h"

namespace velmora {

class Core;

class QueueEndWatch {
  public:
    explicit QueueEndWatch(Core& core);
    ~QueueEndWatch();
    QueueEndWatch(const QueueEndWatch&) = delete;
    QueueEndWatch& operator=(const QueueEndWatch&) = delete;
    // The window's clock: when the queue has come to a stop after work, tells how the tasks that ended since it
    // last stood still went. It never looks at the whole list, so a long one at rest costs nothing.
    void tick();

  private:
    void note(SessionEvent event, const DownloadTask& task);

    Core& core_;
    std::mutex mutex_;
    bool busy_ = false;
    std::set<TaskId> ended_;  // the tasks that reached their end since the queue last stood still
    int observer_ = 0;
};

// "下载完成: 4个任务完成" / "…, 1个失败", counting parts.
std::string queue_end_text(int complete, int failed);

}  // namespace velmora
