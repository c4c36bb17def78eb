#pragma once
// The batch box of the download page: 解析下载 queues everything its link stands for (a video, a space, one
// page of a space's listing, a search inside a space, a favourites list) on a thread of its own, so the window
// stays usable while hundreds of videos are read.
#include <string>

#include "pipeline/batch_queue.h"

namespace velmora {

class Core;

// The notice's kind for the outcome: "完成" when everything was queued, "失败" when nothing was, else "提示".
std::string batch_notice_kind(const BatchOutcome& outcome);

class BatchPresenter {
  public:
    explicit BatchPresenter(Core& core);

    // The click of 按钮_解析下载: when no batch runs, takes the batch slot and starts one on a thread of its own
    // (true); otherwise the notice "请稍后再添加" (false).
    bool start_batch();
    // The batch itself, on the calling thread: recognises the link box's text, writes a rewritten link back
    // into the box, queues every video and tells the user; frees the batch slot as its last step.
    void queue_batch();

  private:
    Core& core_;
};

}  // namespace velmora
