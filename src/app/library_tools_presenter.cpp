/*
 * Runs long library tasks on detached threads, each guarded by a busy slot that start_refresh or
 * start_upload claims and the task itself releases when it ends. refresh asks for a folder,
 * updates its danmaku files, adds missing NFO and picture files for each file processed, and
 * reports progress and the totals in the window title. upload sends person images to the media
 * server and lists failures in a notice. visit_media_server opens the configured address.
 */
#include "app/library_tools_presenter.h"

#include "app/core.h"
#include "app/open_target.h"
#include "foundation/home_folder.h"
#include "foundation/run_detached.h"
#include "foundation/text.h"
#include "library/whole_file.h"
#include "pipeline/library_refresh.h"
#include "pipeline/side_files.h"

namespace velmora {

std::string upload_failures_text(const std::vector<UploadFailure>& failures) {
    constexpr std::size_t kNamed = 3;  // a notice has room for a few
    std::string text = "未上传: ";
    // Names at most three failures; with five, three are named and " 等5人" gives the total count,
    // not the number left over.
    for (std::size_t i = 0; i < failures.size() && i < kNamed; ++i) {
        if (i > 0) text += ", ";
        text += failures[i].name + "(" + upload_failure_reason(failures[i].outcome, failures[i].status) + ")";
    }
    if (failures.size() > kNamed) text += " 等" + std::to_string(failures.size()) + "人";
    return text;
}

LibraryToolsPresenter::LibraryToolsPresenter(Core& core) : core_(core) {}

bool LibraryToolsPresenter::start_refresh(bool renew_nfo) {
    if (!core_.busy.claim(kBusyRefresh)) {
        core_.desktop.show_notice("有刷新任务在进行中...", "失败");
        return false;
    }
    // renew_nfo is captured by value so the thread does not depend on the caller's stack.
    run_detached([this, renew_nfo] { refresh(renew_nfo); });
    return true;
}

void LibraryToolsPresenter::refresh(bool renew_nfo) {
    const std::string working = "正在刷新影片弹幕...";
    core_.set_window_title(working);
    const std::string download_folder = core_.settings.get().download_folder;
    const std::string start = directory_exists(download_folder) ? download_folder : home_folder();
    const std::string folder = core_.desktop.choose_folder("将所选择文件夹内的ass弹幕文件进行更新", start);
    if (folder.empty()) {
        // Cancelled: nothing is refreshed, not even the program's own folder.
        core_.set_window_title("");
    } else {
        // The settings as they are once the folder is chosen: what the user set last is what the files get.
        const Settings settings = core_.settings.get();
        LibraryRefresh library(settings, core_.service_gate, renew_nfo);
        int added = 0;
        std::string problem;
        const RefreshCounts counts = refresh_danmaku(
            folder, settings.danmaku(),
            [this, &working, &library, &added, &problem](int done, int found, const std::string& file, RefreshOutcome) {
                core_.set_window_title(working + std::to_string(done) + "/" + std::to_string(found));
                std::string text;
                const AssIdentifiers ids = read_whole_file(file, text) ? ass_identifiers(text) : AssIdentifiers{};
                const PartFilesAdded part = library.add_part_files(file, ids);
                added += part.episode_nfo + part.picture + part.show_nfo;
                if (problem.empty()) problem = part.problem;
            },
            library_comment_source(settings, core_.service_gate));
        std::string title = refresh_end_title(counts);
        if (added > 0) title += ", 补充了" + std::to_string(added) + "个NFO和图片文件";
        core_.set_window_title(title);
        if (!problem.empty()) core_.desktop.show_notice("部分NFO或图片未补充: " + problem, "失败");
    }
    // Reached on both the cancelled and the finished path, so the slot is always freed once
    // refresh returns.
    core_.busy.release(kBusyRefresh);
}

bool LibraryToolsPresenter::start_upload() {
    if (!core_.busy.claim(kBusyUpload)) {
        core_.desktop.show_notice("正在上传中...", "失败");
        return false;
    }
    run_detached([this] { upload(); });
    return true;
}

void LibraryToolsPresenter::upload() {
    core_.set_window_title("正在上传头像，请等待...");
    const UploadCounts counts = upload_person_images(core_.settings.get().media_server_access());
    core_.set_window_title(upload_end_title(counts));
    // A notice appears only when some uploads failed; the title shows the counts in every case.
    if (!counts.failures.empty()) core_.desktop.show_notice(upload_failures_text(counts.failures), "失败");
    core_.busy.release(kBusyUpload);
}

void LibraryToolsPresenter::visit_media_server() {
    open_or_explain(core_.desktop, core_.settings.get().media_server, OpenWhat::Address);
}

}  // namespace velmora
