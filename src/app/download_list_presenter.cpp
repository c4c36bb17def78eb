#include "app/download_list_presenter.h"

#include <algorithm>

#include "app/controls.h"
#include "app/core.h"
#include "app/open_target.h"
#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "library/layout.h"
#include "service/streams.h"

namespace velmora {
namespace {

// The title the last running transfer leaves behind; only this one is cleared when the count falls to 0.
constexpr std::string_view kRunningTitle = "Velmora - 正在下载:";
constexpr const char* kDiskFullTitle = "磁盘已满,暂停新的下载";

bool shows_figures(SessionEvent event, const DownloadTask& task) {
    if (event == SessionEvent::Progress) return true;
    // A transfer tried again before any answer came has no figures to show yet.
    if (task.state == TaskState::Retrying) return task.total != 0;
    const TaskState state = task.state;
    return state == TaskState::Started || state == TaskState::Running || state == TaskState::Done ||
           state == TaskState::Failed || state == TaskState::DiskFull || state == TaskState::Merging;
}

// How far a running transfer has come, for the bar behind its 下载 figure; nothing for other tasks.
std::optional<double> transfer_progress(const DownloadTask& task) {
    if (task.state != TaskState::Running || task.total <= 0) return std::nullopt;
    return std::clamp(static_cast<double>(task.done) / static_cast<double>(task.total), 0.0, 1.0);
}

}  // namespace

StateLook state_look(const DownloadTask& task) {
    std::optional<Argb> colour;
    switch (task.state) {
        case TaskState::ServiceRefused:
        case TaskState::StartFailed:
        case TaskState::WriteFailed:
        case TaskState::DiskFull:
        case TaskState::Failed:
        case TaskState::MergeFailed: colour = kColourFailed; break;
        case TaskState::Done: colour = kColourDone; break;
        case TaskState::Merged: colour = kColourMerged; break;
        default: break;
    }
    return {state_word(task), colour};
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
            recorded_paths_.clear();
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
            // A title that is nothing but dots or blanks shows the identifier, as its folder is named.
            const bool blank = task.title.find_first_not_of(". \t") == std::string::npos;
            form.set_cell(download_list, row, 2, prefix + (blank ? task.bvid : task.title));
            form.set_cell(download_list, row, 3, task.part);
            // The stream the user picked on the details page; without a pick the worker takes the best there is.
            form.set_cell(download_list, row, 4,
                          task.chosen_stream ? stream_data_label(*task.chosen_stream, core_.settings.get().hosts.form)
                                             : std::string("最高画质"));
        }
    }
    write_row(row, event, task);
}

void DownloadListPresenter::write_row(int row, SessionEvent event, const DownloadTask& task) {
    Form& form = core_.form;
    if (task.recorded && (event == SessionEvent::StateChanged || event == SessionEvent::Added)) {
        // Of the record, only the path changes once the task is queued: it is made again only then.
        bool fresh = false;
        {
            std::lock_guard lock(mutex_);
            auto [written, added] = recorded_paths_.try_emplace(task.id, task.media_path);
            fresh = added || written->second != task.media_path;
            written->second = task.media_path;
        }
        if (fresh) form.set_cell(download_list, row, kRecordColumn, task_record(task));
    }
    form.set_row_progress(download_list, row, transfer_progress(task));
    if (shows_figures(event, task)) {
        form.set_cell(download_list, row, kSizeColumn, megabytes_text(task.total));
        form.set_cell(download_list, row, kDoneColumn, megabytes_text(task.done));
        // A row brought back from the last run has its sizes but no time of its own to show.
        const bool timed = event == SessionEvent::Progress || task.elapsed_ms > 0;
        form.set_cell(download_list, row, kTimeColumn, timed ? seconds_text(task.elapsed_ms) : std::string());
        form.set_cell(download_list, row, kSpeedColumn, timed ? speed_text(task.speed) : std::string());
    }
    if (event == SessionEvent::Progress) return;
    const StateLook look = state_look(task);
    const Argb scheme = core_.scheme_text_colour.load();
    if (event != SessionEvent::Added || task.state != TaskState::Waiting) {
        form.set_cell(download_list, row, kStateColumn, look.word);
    }
    form.set_row_colour(download_list, row, scheme);
    form.set_cell_colour(download_list, row, kStateColumn, look.colour.value_or(scheme));
    // All of why it failed is too long for the cell, and where the file came from has no cell: the tip says them.
    std::string tip = task_reason(task);
    if (!task.host.empty() && is_complete(task.state)) tip += (tip.empty() ? "" : "\n") + ("下载自 " + task.host);
    form.set_cell_tip(download_list, row, kStateColumn, tip);
}

void DownloadListPresenter::update_title() {
    const SessionCounts counts = core_.session.counts();
    if (counts.disk_full) {
        core_.set_window_title(kDiskFullTitle);
    } else if (counts.running != 0) {
        core_.set_window_title("正在下载:" + std::to_string(counts.running) +
                               "  剩余任务:" + std::to_string(counts.waiting));
    } else if (const std::string title = core_.form.text(window_frame);
               title.starts_with(kRunningTitle) || title == std::string("Velmora - ") + kDiskFullTitle) {
        // Whatever the last count said (a transfer that failed ends without its own report of 1), nothing runs.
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

void DownloadListPresenter::redownload(int row) {
    const auto task = core_.session.task(task_at(row));
    if (!task) return;
    if (task->state == TaskState::LookupFailed) {
        // The video was never read: it is looked up and queued again, as at first.
        const std::string bvid = task->bvid;
        run_detached([this, bvid] {
            const bool queued = core_.session.queue_video(bvid);
            core_.desktop.show_notice(queued ? "重新添加下载:" + bvid : "解析失败:" + bvid + " 仍无法读取",
                                      queued ? "完成" : "失败");
        });
        return;
    }
    if (!core_.session.requeue(task->id)) core_.desktop.show_notice("任务还在进行中", "失败");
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
        open_or_explain(desktop, path.empty() ? std::string() : directory_of(path), OpenWhat::Folder);
    } else if (item == "重新下载") {
        redownload(row);
    } else if (item == "播放视频") {
        open_or_explain(desktop, path.empty() ? std::string() : merged_file_of(path), OpenWhat::Video);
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
        core_.request_quit();
    } else {
        return false;
    }
    return true;
}

}  // namespace velmora
