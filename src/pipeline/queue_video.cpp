/*
 * Turns one video identifier into rows of the download list and queued tasks. queue_video first
 * decides whether picture and sound are fetched apart, then reads the video document. An
 * unreadable document yields a single row that shows the failure. Otherwise it walks data.pages,
 * writing each page's cid and part into one shared Json task. Under list_lock it appends a row per
 * stream and pushes the serialized task, with 任务id set to that row's index. on_download_clicked is
 * the button handler that feeds it.
 */
#include "pipeline/queue_video.h"

#include <mutex>

#include "foundation/json.h"
#include "foundation/text.h"
#include "foundation/window_state.h"
#include "pipeline/task_queue.h"
#include "service/video_document.h"

namespace velmora {
namespace {

constexpr const char* kList = "超级列表框_下载列表";

// A new row, scrolled into view and written in the scheme's colour; list_lock held.
int append_row(Form& list) {
    const int row = list.add_row(kList);
    list.set_row_colour(kList, row, scheme_text_colour().load());
    list.ensure_visible(kList, row);
    return row;
}

}  // namespace

bool queue_video(const std::string& bvid, std::optional<bool> split, std::optional<bool> chosen_source) {
    Form& list = form();
    bool apart = split.value_or(false);
    // An explicit true is kept as given. False or absent falls back to the two settings.
    if (!apart) apart = list.checked("选择框_默认下载最高画质") && !list.text("编辑框_cookies").empty();

    VideoDocument video = read_video_document(bvid);
    // The lock is taken only to add the failure row, and true reports the failure to the caller.
    if (!video.readable) {
        std::lock_guard lock(list_lock());
        const int row = append_row(list);
        list.set_cell(kList, row, 1, std::to_string(row));
        list.set_cell(kList, row, 2, bvid);
        list.set_cell(kList, row, 9, "解析失败");
        return true;
    }

    Json& task = video.document;
    const std::string title = sanitize_name(unquote(task.serialize_at("data.title")), 1);
    const std::string height = task.serialize_at("data.dimension.height");
    const std::size_t parts = task.count("data.pages");
    // 分集序号 counts from 1, while data.pages is indexed from 0, so page i is read at
    // data.pages[i-1].
    for (std::size_t i = 1; i <= parts; ++i) {
        const std::string at = "data.pages[" + std::to_string(i - 1) + "]";
        task.set_text("cid序号", task.get_object(at + ".cid").serialize());
        const std::string part = task.get_text(at + ".part");
        task.set_text("视频part", part);

        // Rows and tasks are made under the lock, so a row's index and its task's 任务id always agree.
        std::lock_guard lock(list_lock());
        // The same Json is reused for every page and stream, and each push serializes its current
        // values. The sound task therefore differs from its picture task only in 任务id and 音视状态.
        auto add = [&](const std::string& state, const std::string& prefix) {
            const int row = append_row(list);
            task.set_text("任务id", std::to_string(row));
            task.set_text("分集序号", std::to_string(i));
            task.set_text("音视分离", apart ? "真" : "假");
            task.set_text("音视状态", state);
            if (chosen_source.value_or(false)) task.set_text("自定义源", "自定义源");
            list.set_cell(kList, row, 1, std::to_string(row));
            list.set_cell(kList, row, 2, prefix + title);
            list.set_cell(kList, row, 3, part);
            list.set_cell(kList, row, 4, height);
            task_queue().push(task.serialize());
        };
        add("视频", apart ? "视频:" : "");
        // The sound row is added under the same lock right after the picture row, so the pair
        // always has adjacent indices.
        if (apart) add("音频", "音频:");
    }
    return false;
}

void on_download_clicked() {
    const std::string bvid = find_bv_identifier(form().text("编辑框_解析链接"));
    // When no identifier is found, nothing is queued and no notice is shown.
    if (bvid.empty()) return;
    // The result is ignored, so the notice appears even when the video could not be read.
    queue_video(bvid, true, true);
    desktop().show_notice("添加下载:" + bvid, "完成");
}

}  // namespace velmora
