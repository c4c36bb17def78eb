#pragma once
// The batch box of the download page: 解析下载 queues everything its links stand for (a video, a space, one
// page of a space's listing, a search inside a space, a favourites list, a collection, a series, the watch-later
// list; one link a line) on a thread of its own, so the window stays usable while hundreds of videos are read.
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
    // The batch itself, on the calling thread: follows each line's short link or av number, recognises it,
    // writes a rewritten link back into the box when it is the only one, queues every video (a video's whole
    // collection when 整个合集 is ticked) and tells the user, each link in turn; frees the batch slot as its
    // last step.
    void queue_batch();

  private:
    Core& core_;
};

}  // namespace velmora
