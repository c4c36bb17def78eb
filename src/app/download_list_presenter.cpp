#include "app/download_list_presenter.h"

#include <cstdio>

#include "app/controls.h"
#include "app/core.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "library/layout.h"

namespace velmora {
namespace {

// The title the last running transfer leaves behind; only this one is cleared when the count falls to 0.
constexpr const char* kLastTransferTitle = "Velmora - 正在下载:1  剩余任务:0";
constexpr const char* kDiskFullTitle = "磁盘已满,暂停新的下载";

bool shows_figures(SessionEvent event, const DownloadTask& task) {
    if (event == SessionEvent::Progress) return true;
    // A transfer tried again before any answer came has no figures to show yet.
    if (task.state == TaskState::Retrying) return task.total != 0;
    const TaskState state = task.state;
    return state == TaskState::Started || state == TaskState::Running || state == TaskState::Done ||
           state == TaskState::Failed || state == TaskState::DiskFull || state == TaskState::Merging;
}

}  // namespace

StateLook state_look(const DownloadTask& task) {
    switch (task.state) {
        case TaskState::Waiting: return {"", std::nullopt};
        case TaskState::Repeat: return {"重新下载", std::nullopt};
        case TaskState::LookupFailed: return {"解析失败", std::nullopt};
        case TaskState::ServiceRefused: return {"下载:" + task.message, kColourFailed};
        case TaskState::InPictureFile: return {"无需下载", std::nullopt};
        case TaskState::Exists: return {"已存在", kColourFailed};
        case TaskState::StartFailed: return {"下载失败", kColourFailed};
        case TaskState::WriteFailed: return {"无法写入", kColourFailed};
        case TaskState::Started: return {"开始下载", std::nullopt};
        case TaskState::Running: return {"正在下载", std::nullopt};
        case TaskState::Retrying:
            return {"重试 " + std::to_string(task.attempt) + "/" + std::to_string(task.tries), std::nullopt};
        case TaskState::DiskFull: return {"磁盘已满", kColourFailed};
        case TaskState::Done: return {"完成", kColourDone};
        case TaskState::Failed: return {"失败下载", kColourFailed};
        case TaskState::Merging: return {"开始合并", std::nullopt};
        case TaskState::Merged: return {"合并完成", kColourMerged};
        case TaskState::MergeFailed: return {"合并失败", kColourFailed};
    }
    return {};
}

std::string megabytes_text(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

std::string seconds_text(std::int32_t milliseconds) { return std::to_string(milliseconds / 1000) + "秒"; }

std::string speed_text(float kib_per_second) {
    // A slow transfer reads in KB/S rather than as "0.0 MB/S".
    char text[32];
    if (kib_per_second < 1024.0f) {
        std::snprintf(text, sizeof text, "%.1f KB/S", static_cast<double>(kib_per_second));
    } else {
        std::snprintf(text, sizeof text, "%.1f MB/S", static_cast<double>(kib_per_second) / 1024.0);
    }
    return text;
}

DownloadListPresenter::DownloadListPresenter(Core& core) : core_(core) {
    observer_ = core_.session.observe([this](SessionEvent event, const DownloadTask& task) { on_event(event, task); });
}

DownloadListPresenter::~DownloadListPresenter() { core_.session.unobserve(observer_); }

TaskId DownloadListPresenter::task_at(int row) const {
    std::lock_guard lock(mutex_);
    return row >= 0 && static_cast<std::size_t>(row) < ids_.size() ? ids_[static_cast<std::size_t>(row)] : 0;
}

void DownloadListPresenter::on_event(SessionEvent event, const DownloadTask& task) {
    Form& form = core_.form;
    int row = -1;
    {
        std::lock_guard lock(mutex_);
        if (event == SessionEvent::Cleared) {
            rows_.clear();
            ids_.clear();
        } else if (event == SessionEvent::Added) {
            row = static_cast<int>(ids_.size());
            rows_[task.id] = row;
            ids_.push_back(task.id);
        } else if (auto it = rows_.find(task.id); it != rows_.end()) {
            row = it->second;
        }
    }
    if (event == SessionEvent::Cleared) {
        form.delete_all_rows(download_list);
        return;
    }
    if (row < 0 || event == SessionEvent::Finished) return;

    if (event == SessionEvent::Added) {
        // Events come one at a time and in order, so the list and the map grow together and the indexes agree.
        row = form.add_row(download_list);
        form.set_row_colour(download_list, row, core_.scheme_text_colour.load());
        form.ensure_visible(download_list, row);
        form.set_cell(download_list, row, 1, std::to_string(row));
        if (task.state == TaskState::LookupFailed) {
            form.set_cell(download_list, row, 2, task.bvid);
        } else {
            const char* prefix = !task.split ? "" : task.kind == TaskKind::Sound ? "音频:" : "视频:";
            form.set_cell(download_list, row, 2, prefix + task.title);
            form.set_cell(download_list, row, 3, task.part);
            form.set_cell(download_list, row, 4, task.height);
        }
    }
    write_row(row, event, task);
}

void DownloadListPresenter::write_row(int row, SessionEvent event, const DownloadTask& task) {
    Form& form = core_.form;
    if (task.recorded && (event == SessionEvent::StateChanged || event == SessionEvent::Added)) {
        form.set_cell(download_list, row, kRecordColumn, task_record(task));
    }
    if (shows_figures(event, task)) {
        form.set_cell(download_list, row, kSizeColumn, megabytes_text(task.total));
        form.set_cell(download_list, row, kDoneColumn, megabytes_text(task.done));
        form.set_cell(download_list, row, kTimeColumn, seconds_text(task.elapsed_ms));
        form.set_cell(download_list, row, kSpeedColumn, speed_text(task.speed));
    }
    if (event == SessionEvent::Progress) return;
    const StateLook look = state_look(task);
    const Argb scheme = core_.scheme_text_colour.load();
    if (event != SessionEvent::Added || task.state != TaskState::Waiting) {
        form.set_cell(download_list, row, kStateColumn, look.word);
    }
    form.set_row_colour(download_list, row, scheme);
    form.set_cell_colour(download_list, row, kStateColumn, look.colour.value_or(scheme));
    // Why a write or a merge failed is too long for the cell; the tip over it says it.
    const bool explained = task.state == TaskState::WriteFailed || task.state == TaskState::MergeFailed;
    form.set_cell_tip(download_list, row, kStateColumn, explained ? task.message : std::string());
}

void DownloadListPresenter::update_title() {
    const SessionCounts counts = core_.session.counts();
    if (counts.disk_full) {
        core_.set_window_title(kDiskFullTitle);
    } else if (counts.running != 0) {
        core_.set_window_title("正在下载:" + std::to_string(counts.running) +
                               "  剩余任务:" + std::to_string(counts.waiting));
    } else if (const std::string title = core_.form.text(window_frame);
               title == kLastTransferTitle || title == std::string("Velmora - ") + kDiskFullTitle) {
        core_.set_window_title("");
    }
}

const std::vector<std::string>& DownloadListPresenter::menu_items() {
    static const std::vector<std::string> items{"打开路径", "重新下载", "播放视频", "清空列表",
                                                "复制bv号", "复制json", "退出程序"};
    return items;
}

void DownloadListPresenter::recolour_rows_when_idle() {
    if (!core_.session.idle()) return;
    std::vector<TaskId> ids;
    {
        std::lock_guard lock(mutex_);
        ids = ids_;
    }
    const Argb scheme = core_.scheme_text_colour.load();
    for (int row = 0; row < static_cast<int>(ids.size()); ++row) {
        const auto task = core_.session.task(ids[static_cast<std::size_t>(row)]);
        if (!task) continue;
        core_.form.set_row_colour(download_list, row, scheme);
        core_.form.set_cell_colour(download_list, row, kStateColumn, state_look(*task).colour.value_or(scheme));
    }
}

void DownloadListPresenter::open_row_menu(int row) {
    core_.menus.set_target(row);
    core_.menus.open(kListMenu, menu_items(), 60);
}

bool DownloadListPresenter::run_row_action(const std::string& item, int row) {
    // The typed task, never the row's cells. A task no worker has taken yet has no path: there is nothing to
    // open then; an unreadable video has no identifier of its own.
    const std::optional<DownloadTask> task = core_.session.task(task_at(row));
    const std::string path = task ? task->media_path : std::string();
    Desktop& desktop = core_.desktop;

    if (item == "打开路径") {
        if (!path.empty()) desktop.open(directory_of(path));
    } else if (item == "重新下载") {
        if (const TaskId id = task_at(row)) core_.session.requeue(id);
    } else if (item == "播放视频") {
        if (!path.empty()) desktop.open(merged_file_of(path));
    } else if (item == "清空列表") {
        if (!core_.session.clear()) desktop.show_notice("当前有任务在进行", "失败");
    } else if (item == "复制bv号") {
        const std::string bvid = task && task->video ? task->bvid : std::string();
        desktop.set_clipboard_text(bvid);
        desktop.show_notice("复制:" + bvid, "完成");
    } else if (item == "复制json") {
        desktop.set_clipboard_text(task ? task_record(*task) : std::string());
        desktop.show_notice("复制json完成", "完成");
    } else if (item == "退出程序") {
        core_.shut_down();
    } else {
        return false;
    }
    return true;
}

}  // namespace velmora
