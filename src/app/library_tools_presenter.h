#pragma once
// The library tools of the settings page: 刷新弹幕 renews the subtitles under a chosen folder with the
// current danmaku settings and adds the part files an older library lacks (刷新弹幕和NFO: and writes each
// tvshow.nfo anew), 上传头像 pushes the saved portraits to the media server, 访问emby opens the
// server's page. Both long actions run on a thread of their own and report through the window title.
#include <string>
#include <vector>

#include "pipeline/library_tool_titles.h"

namespace velmora {

class Core;

// The notice naming who was not uploaded and why: "未上传: 甲(没有头像文件), 乙(HTTP 500)", the first three.
std::string upload_failures_text(const std::vector<UploadFailure>& failures);

class LibraryToolsPresenter {
  public:
    explicit LibraryToolsPresenter(Core& core);

    // 按钮_刷新弹幕 (按钮_刷新NFO: renew_nfo): when no refresh runs, takes the refresh slot and refreshes on a
    // thread of its own; else the notice "有刷新任务在进行中...". True when it started one.
    bool start_refresh(bool renew_nfo = false);
    // The refresh itself, on the calling thread; frees the refresh slot as its last step.
    void refresh(bool renew_nfo = false);

    // 按钮_上传头像: likewise with the upload slot and the notice "正在上传中...".
    bool start_upload();
    void upload();

    // 按钮_访问emby: the server's address in the web browser.
    void visit_media_server();

  private:
    Core& core_;
};

}  // namespace velmora
