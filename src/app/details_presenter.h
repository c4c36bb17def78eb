#pragma once
// The details page: a lookup of the video named in the link box fills it; choosing a part lists that part's
// streams; 视频下载 queues the shown video with the chosen stream. Everything that waits on the network runs on
// a thread of its own, so the window never does.
#include <mutex>
#include <string>

namespace velmora {

class Core;
struct VideoDetails;

class DetailsPresenter {
  public:
    explicit DetailsPresenter(Core& core);

    // The click of 按钮_解析链接 and the clipboard watch: when no lookup runs, takes the lookup slot and starts
    // one on a thread of its own; true when it started one.
    bool start_lookup();
    // The lookup itself, on the calling thread; frees the lookup slot as its last step. A link without an
    // identifier, or a video that cannot be read, gives the notice "解析失败" and changes nothing on the page.
    void look_up();

    // The user chose another part in 下拉框_视频part: lists that part's streams, in the background.
    void on_part_selected();
    // The click of 视频下载: queues the video named in the link box, picture and sound apart, with the chosen
    // stream, in the background, and tells the user.
    void on_download_clicked();

    // The details document (JSON text) of the video last looked up; empty until the first lookup.
    std::string current_video_text() const;

  private:
    void show(const VideoDetails& details);

    Core& core_;
    mutable std::mutex mutex_;
    std::string current_video_;
};

}  // namespace velmora
