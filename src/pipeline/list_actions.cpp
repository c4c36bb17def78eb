#include "pipeline/list_actions.h"

#include <mutex>

#include "foundation/json.h"
#include "foundation/text.h"
#include "foundation/window_state.h"
#include "library/layout.h"
#include "net/file_transfer.h"
#include "pipeline/download_list.h"
#include "pipeline/progress.h"
#include "pipeline/run_task.h"
#include "pipeline/task_queue.h"

namespace velmora {
namespace {

constexpr const char* kStateRepeat = "重新下载";

// A row no worker has taken yet, or a "解析失败" row, has no path: there is nothing to open then.
void open_if_any(const std::string& path) {
    if (!path.empty()) desktop().open(path);
}

// Pushes the row's record again, once: a row that already waits for its repeat is left alone, and a row
// without a record (never taken by a worker) keeps its state, since nothing could be queued.
void download_again(int row) {
    Form& f = form();
    std::lock_guard lock(list_lock());
    if (f.cell(kDownloadList, row, kStateColumn) == kStateRepeat) return;
    if (task_queue().push(f.cell(kDownloadList, row, kRecordColumn))) {
        f.set_cell(kDownloadList, row, kStateColumn, kStateRepeat);
    }
}

// Everything that may still write into a row refuses the clearing: a waiting task, a worker that has taken its
// task but not yet started the transfer, and a transfer from its start on, before its first report too. Under
// list_lock no worker is halfway through starting one, and the counts are read in the order a task moves through
// them (queued, preparing, registered), so a task moving on meanwhile is still seen.
void clear_list() {
    std::unique_lock lock(list_lock());
    const bool busy = task_queue().count() != 0 || preparing_workers() != 0 || registered_transfers() != 0 ||
                      running_transfers().load() != 0;
    if (!busy) {
        form().delete_all_rows(kDownloadList);
        return;
    }
    lock.unlock();
    desktop().show_notice("当前有任务在进行", "失败");
}

}  // namespace

const std::vector<std::string>& list_menu_items() {
    static const std::vector<std::string> items{"打开路径", "重新下载", "播放视频", "清空列表",
                                                "复制bv号", "复制json", "退出程序"};
    return items;
}

bool run_list_action(const std::string& item, int row) {
    const std::string record_text = form().cell(kDownloadList, row, kRecordColumn);
    Json record;
    record.parse(record_text);
    // The record holds the path as a proper JSON string; read back, it is the file's path exactly.
    const std::string path = record.get_text("视频路径");

    if (item == "打开路径") {
        open_if_any(directory_of(path));
    } else if (item == "重新下载") {
        download_again(row);
    } else if (item == "播放视频") {
        open_if_any(merged_file_of(path));
    } else if (item == "清空列表") {
        clear_list();
    } else if (item == "复制bv号") {
        const std::string bvid = record.get_text("data.bvid");
        desktop().set_clipboard_text(bvid);
        desktop().show_notice("复制:" + bvid, "完成");
    } else if (item == "复制json") {
        desktop().set_clipboard_text(record_text);
        desktop().show_notice("复制json完成", "完成");
    } else {
        return false;
    }
    return true;
}

}  // namespace velmora
